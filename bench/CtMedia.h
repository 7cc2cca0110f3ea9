// Media of many small CT files for the benchmarks that open media: a DICOMDIR over series x slices files
// in IMAGES/, written once per machine into the temporary folder and reused while complete.
//
// The files are the demo's first axial CT slice (its header as the demo writer makes it) with the pixel
// matrix cut to 64 x 64, so that 5,000 of them fit in 50 MB; the header is what every reader reads.
#pragma once

#include "media/Codecs.h"
#include "tools/fixture/DemoMedia.h"
#include "tools/fixture/Fixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tavolin::bench {

struct CCtMedia {
    std::filesystem::path root;   // DICOMDIR and IMAGES/
    std::filesystem::path images; // the files alone, without a DICOMDIR
    std::vector<std::string> files;
};

inline std::string Number(const char* format, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

inline CCtMedia WriteCtMedia(const std::string& name, int nSeries, int nSlices)
{
    namespace fs = std::filesystem;
    constexpr int kMatrix = 64;
    CCtMedia m;
    m.root = fs::temp_directory_path() / name;
    m.images = m.root / "IMAGES";
    for (int s = 0; s < nSeries; ++s)
        for (int k = 0; k < nSlices; ++k)
            m.files.push_back((m.images / Number("SE%06d", s) / Number("I%07d", k + 1)).string());
    if (fs::exists(m.root / "complete"))
        return m;
    fs::remove_all(m.root);
    tavolin::CCodecScope codecs;
    std::string error;
    const fs::path demo = m.root / "demo";
    if (!tavolin::fixture::WriteDemoMedia(demo.string(), tavolin::fixture::CDemoOptions::Small(), error)) {
        std::fprintf(stderr, "cannot write the demo: %s\n", error.c_str());
        std::exit(1);
    }
    DcmFileFormat slice;
    slice.loadFile((demo / "DICOM/P0000001/ST000001/SE000001/I0000001").c_str());
    slice.loadAllDataIntoMemory();
    DcmDataset& ds = *slice.getDataset();
    ds.putAndInsertUint16(DCM_Rows, kMatrix);
    ds.putAndInsertUint16(DCM_Columns, kMatrix);
    std::vector<Uint16> pixels(kMatrix * kMatrix, 1024);
    ds.putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
    OFString studyUID, patientID;
    ds.findAndGetOFString(DCM_StudyInstanceUID, studyUID);
    ds.findAndGetOFString(DCM_PatientID, patientID);
    tavolin::fixture::CRecordSpec study{
        ERT_Study, {{DCM_StudyInstanceUID, studyUID.c_str()}, {DCM_StudyID, "1"}}, {}};
    for (int s = 0; s < nSeries; ++s) {
        const std::string seriesUID = std::string(studyUID.c_str()) + ".9." + std::to_string(s + 1);
        tavolin::fixture::CRecordSpec record{ERT_Series,
                                             {{DCM_SeriesInstanceUID, seriesUID},
                                              {DCM_Modality, "CT"},
                                              {DCM_SeriesNumber, std::to_string(s + 1)}},
                                             {}};
        for (int k = 0; k < nSlices; ++k) {
            ds.putAndInsertString(DCM_SeriesInstanceUID, seriesUID.c_str());
            ds.putAndInsertString(DCM_SeriesNumber, std::to_string(s + 1).c_str());
            ds.putAndInsertString(DCM_InstanceNumber, std::to_string(k + 1).c_str());
            ds.putAndInsertString(DCM_SOPInstanceUID, (seriesUID + "." + std::to_string(k + 1)).c_str());
            ds.putAndInsertString(DCM_SliceLocation, std::to_string(k * 3).c_str());
            const std::string& file = m.files[static_cast<size_t>(s * nSlices + k)];
            if (!tavolin::fixture::SaveFile(file, slice)) {
                std::fprintf(stderr, "cannot write %s\n", file.c_str());
                std::exit(1);
            }
            record.children.push_back(
                {ERT_Image,
                 {{DCM_ReferencedFileID, "IMAGES\\" + Number("SE%06d", s) + "\\" + Number("I%07d", k + 1)},
                  {DCM_InstanceNumber, std::to_string(k + 1)}},
                 {}});
        }
        study.children.push_back(std::move(record));
    }
    tavolin::fixture::CRecordSpec patient{
        ERT_Patient,
        {{DCM_PatientID, patientID.c_str()}, {DCM_PatientName, "Demo^Bench"}},
        {std::move(study)}};
    tavolin::fixture::WriteDicomDir((m.root / "DICOMDIR").string(), {patient});
    std::ofstream(m.root / "complete") << m.files.size() << " files\n";
    return m;
}

} // namespace tavolin::bench
