// Waveforms read into physical values: a 12-lead ECG written with known sines and a step reads back in
// millivolts with sensitivity, correction factor and baseline applied, its leads named; annotations are
// listed; real ECGs of other writers read; a header claiming 2^31 samples or unsupported samples fails
// cleanly without reading what it claims.
#include "media/Waveform.h"
#include "media/DicomFile.h"
#include "media/ImageEntry.h"
#include "media/ObjectReader.h"
#include "tests/support/TestData.h"
#include "tools/fixture/ObjectFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;
using tavolin::test::TestDataDir;
namespace fs = std::filesystem;

namespace {

bool ReadFile(const std::string& path, CWaveform& waveform, std::string& error)
{
    CImageEntry entry;
    entry.m_strMediaDir = fs::path(path).parent_path().string();
    entry.m_fileIDComponents = {fs::path(path).filename().string()};
    entry.m_eKind = EObjectKind::ECG;
    DcmFileFormat file;
    return ReadObjectFile(entry, file, error) && ReadWaveform(*file.getDataset(), waveform, error);
}

} // namespace

TEST(Waveform, WrittenEcgReadsBackInMillivolts)
{
    CTempDir dir;
    const struct {
        double dSensitivity, dCorrection, dBaseline;
    } cases[] = {{5.0, 1.0, 0.0}, {2.5, 1.0, 0.0}, {4.0, 1.25, 100.0}};
    for (const auto& c : cases) {
        CEcgSpec desc = StandardEcg();
        desc.dSensitivity = c.dSensitivity;
        desc.dCorrection = c.dCorrection;
        desc.dBaseline = c.dBaseline;
        desc.leads[0].dAmplitude = 1.5;
        desc.leads[0].dFrequency = 2.0;
        desc.annotations = {{"QRS Duration", "94 ms"}, {"Rhythm", "Sinus rhythm"}};
        const std::string path = (dir.path() / "ecg").string();
        ASSERT_TRUE(WriteTwelveLeadEcg(path, desc));
        CWaveform waveform;
        std::string error;
        ASSERT_TRUE(ReadFile(path, waveform, error)) << error;
        ASSERT_EQ(waveform.groups.size(), 1u);
        const CWaveformGroup& group = waveform.groups[0];
        EXPECT_EQ(group.dSamplingFrequency, 500.0);
        EXPECT_EQ(group.nSamples, 5000u);
        EXPECT_DOUBLE_EQ(group.Duration(), 10.0);
        ASSERT_EQ(group.channels.size(), 12u);
        for (int l = 0; l < 12; ++l) {
            EXPECT_EQ(group.channels[size_t(l)].strLabel, kTwelveLeads[l]);
            EXPECT_EQ(group.channels[size_t(l)].strUnits, "mV");
        }
        // Lead II: 0 mV before 1 s, 1 mV from then on, to within one stored step.
        const double step = c.dSensitivity * c.dCorrection / 1000.0;
        const auto& lead2 = group.channels[1].values;
        EXPECT_NEAR(lead2[499], 0.0, step);
        EXPECT_NEAR(lead2[500], 1.0, step);
        EXPECT_NEAR(lead2[4999], 1.0, step);
        // Lead I: a 2 Hz sine of 1.5 mV, its peak at 0.125 s.
        const auto& lead1 = group.channels[0].values;
        EXPECT_NEAR(lead1[62], 1.5 * std::sin(2 * M_PI * 2.0 * 62 / 500.0), step);
        EXPECT_NEAR(*std::max_element(lead1.begin(), lead1.end()), 1.5, step);
        EXPECT_EQ(waveform.annotations,
                  (std::vector<std::string>{"QRS Duration: 94 ms", "Rhythm: Sinus rhythm"}));
    }
}

TEST(Waveform, LeadNamesFromTheirCodedSources)
{
    const struct {
        const char* source;
        const char* name;
    } cases[] = {{"Lead I", "I"},
                 {"Lead II", "II"},
                 {"Lead III", "III"},
                 {"Lead aVR", "aVR"},
                 {"lead AVL", "aVL"},
                 {"Lead V6", "V6"},
                 {"Lead I (Einthoven)", "I"},
                 {"Lead aVF (Goldberger)", "aVF"},
                 {"II", "II"},
                 {"Lead V3R", ""},
                 {"Pressure", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(StandardLeadName(c.source), c.name) << c.source;
}

// A header claiming 2^31 samples (or any count the data cannot hold) fails on its lengths alone: the
// file's bytes beyond the header are never read and nothing of the claimed size is allocated.
TEST(Waveform, ClaimsBeyondTheDataFailCleanly)
{
    CTempDir dir;
    for (uint32_t claim : {uint32_t(1) << 31, uint32_t(5001), uint32_t(0xFFFFFFFF)}) {
        CEcgSpec desc = StandardEcg();
        desc.nClaimedSamples = claim;
        const std::string path = (dir.path() / "ecg").string();
        ASSERT_TRUE(WriteTwelveLeadEcg(path, desc));
        const uint64_t before = DicomBytesRead();
        CWaveform waveform;
        std::string error;
        EXPECT_FALSE(ReadFile(path, waveform, error)) << claim;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(waveform.groups.empty());
        // The header and little more: the samples' 120,000 bytes stay unread.
        EXPECT_LT(DicomBytesRead() - before, uint64_t(100000)) << claim;
    }
}

TEST(Waveform, RealEcgsOfOtherWritersRead)
{
    TAVOLIN_REQUIRE_TESTDATA();
    for (const char* file :
         {"pydicom/waveform_ecg.dcm", "extra/waveform-ecg/CaboLabs.dicom-waveform__Example.dcm"}) {
        const fs::path path = TestDataDir() / file;
        if (!fs::exists(path)) {
            ADD_FAILURE() << "missing " << file;
            continue;
        }
        CWaveform waveform;
        std::string error;
        ASSERT_TRUE(ReadFile(path.string(), waveform, error)) << file << ": " << error;
        ASSERT_FALSE(waveform.groups.empty());
        const CWaveformGroup& group = waveform.groups[0];
        EXPECT_GT(group.dSamplingFrequency, 0);
        EXPECT_GE(group.channels.size(), 12u) << file;
        // Real ECG voltages stay within a few millivolts.
        for (const auto& channel : group.channels) {
            ASSERT_EQ(channel.values.size(), group.nSamples);
            const auto [lo, hi] = std::minmax_element(channel.values.begin(), channel.values.end());
            EXPECT_GT(*lo, -10.0f) << file << " " << channel.strSource;
            EXPECT_LT(*hi, 10.0f) << file << " " << channel.strSource;
        }
    }
}
