/*
 * Reads a dataset's Waveform Sequence into groups of channels whose samples are scaled to physical
 * values, with voltages in millivolts. It also gathers the waveform annotations as lines of text.
 * ReadWaveform passes each multiplex group to ReadGroup, which draws on one sample budget shared
 * by all groups so the total stays within kMaxWaveformSamples. Failing groups are skipped and only
 * the last reason is kept. StandardLeadName maps a channel's source text to one of kTwelveLeads,
 * and that name becomes the channel's label.
 */
#include "media/Waveform.h"

#include "media/ElementToString.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>

// StandardLeadName matches these names ignoring case and returns them in this spelling.
const char* const kTwelveLeads[12] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                      "V1", "V2", "V3",  "V4",  "V5",  "V6"};

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

double Number(DcmItem& item, const DcmTagKey& tag, double fallback)
{
    OFString text;
    if (item.findAndGetOFString(tag, text).bad() || text.empty())
        return fallback;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Text after the number is ignored, so "1.5 mV" gives 1.5. No digits, infinity or NaN give the
    // fallback.
    return end == text.c_str() || !std::isfinite(value) ? fallback : value;
}

std::string FirstCode(DcmItem& item, const DcmTagKey& sequence, const DcmTagKey& tag)
{
    DcmItem* code = nullptr;
    // Only the first item of the code sequence is used.
    if (item.findAndGetSequenceItem(sequence, code, 0).bad() || code == nullptr)
        return std::string();
    return ElementToString(*code, tag);
}

// Factor from the stored units to millivolts; 0 when the units are not a voltage.
double ToMillivolts(const std::string& units)
{
    // Units with no factor here give 0, and ReadGroup then leaves the samples unscaled and keeps
    // the units' own text.
    if (units == "uV" || units == "\xC2\xB5V")
        return 0.001;
    if (units == "mV")
        return 1.0;
    if (units == "V")
        return 1000.0;
    if (units == "nV")
        return 1e-6;
    return 0.0;
}

void ReadAnnotations(DcmItem& dataset, CWaveform& waveform)
{
    DcmSequenceOfItems* sequence = nullptr;
    if (dataset.findAndGetSequence(DCM_WaveformAnnotationSequence, sequence).bad() || sequence == nullptr)
        return;
    // At most 500 lines are kept; items that yield no text do not count toward that.
    for (unsigned long i = 0; i < sequence->card() && waveform.annotations.size() < 500; ++i) {
        DcmItem& item = *sequence->getItem(i);
        std::string text = ElementToString(item, DCM_UnformattedTextValue);
        const std::string concept = FirstCode(item, DCM_ConceptNameCodeSequence, DCM_CodeMeaning);
        const std::string value = ElementToString(item, DCM_NumericValue);
        const std::string units = FirstCode(item, DCM_MeasurementUnitsCodeSequence, DCM_CodeValue);
        const std::string coded = FirstCode(item, DCM_ConceptCodeSequence, DCM_CodeMeaning);
        // Without unformatted text, a line is built from the parts: concept "QT", value "400" and
        // units "ms" give "QT: 400 ms". A coded meaning is used only when there is no numeric
        // value.
        if (text.empty()) {
            text = concept;
            if (!value.empty())
                text += (text.empty() ? "" : ": ") + value + (units.empty() ? "" : " " + units);
            else if (!coded.empty())
                text += (text.empty() ? "" : ": ") + coded;
        }
        if (!text.empty())
            waveform.annotations.push_back(text);
    }
}

// One multiplex group; false with the reason when it cannot be shown. budget is what may still be read.
bool ReadGroup(DcmItem& item, CWaveformGroup& group, size_t& budget, std::string& error)
{
    Uint16 nChannels = 0, nBitsAllocated = 0;
    Uint32 nSamples = 0;
    OFString interpretation;
    // A missing element leaves its zero, which the checks below reject.
    item.findAndGetUint16(DCM_NumberOfWaveformChannels, nChannels);
    item.findAndGetUint32(DCM_NumberOfWaveformSamples, nSamples);
    item.findAndGetUint16(DCM_WaveformBitsAllocated, nBitsAllocated);
    item.findAndGetOFString(DCM_WaveformSampleInterpretation, interpretation);
    group.dSamplingFrequency = Number(item, DCM_SamplingFrequency, 0.0);
    group.strLabel = ElementToString(item, DCM_MultiplexGroupLabel);
    // The negated test also rejects a zero or negative frequency.
    if (nChannels == 0 || nSamples == 0 || !(group.dSamplingFrequency > 0.0)) {
        error = "a waveform without channels, samples or sampling frequency";
        return false;
    }
    const bool bSigned = interpretation == "SS" || interpretation == "SB";
    // Only 16-bit SS/US and 8-bit SB/UB are read, so a sample is one or two bytes.
    if (!((nBitsAllocated == 16 && (interpretation == "SS" || interpretation == "US")) ||
          (nBitsAllocated == 8 && (interpretation == "SB" || interpretation == "UB")))) {
        error = "waveform samples encoded as " + std::string(interpretation.c_str()) + " in " +
                std::to_string(nBitsAllocated) + " bits are not supported";
        return false;
    }
    // The count is kept in 64 bits, so even 65535 channels times the largest sample count cannot
    // wrap.
    const uint64_t nTotal = uint64_t(nChannels) * nSamples;
    // A group over the remaining budget fails without using any of it, and later, smaller groups
    // may still fit.
    if (nTotal > budget) {
        error = "the waveform claims " + std::to_string(nTotal) + " samples, more than can be shown";
        return false;
    }
    DcmElement* data = nullptr;
    if (item.findAndGetElement(DCM_WaveformData, data).bad() || data == nullptr) {
        error = "the waveform has no data";
        return false;
    }
    const size_t nBytesPerSample = nBitsAllocated / 8;
    // The length is checked before the value is read, so a header claiming more than the file holds costs
    // nothing.
    if (uint64_t(data->getLength()) < nTotal * nBytesPerSample) {
        error = "the waveform data (" + std::to_string(data->getLength()) + " bytes) is shorter than its " +
                std::to_string(nTotal) + " samples";
        return false;
    }
    Uint8* bytes = nullptr;
    Uint16* words = nullptr;
    // OW data with 16 bits is read as words; any other 16-bit data is read as bytes and put
    // together little-endian in raw.
    const bool bWords = data->getVR() == EVR_OW && nBitsAllocated == 16;
    if ((bWords ? data->getUint16Array(words) : data->getUint8Array(bytes)).bad() ||
        (bWords ? words == nullptr : bytes == nullptr)) {
        error = "the waveform data cannot be read";
        return false;
    }
    // Samples are interleaved by channel: with 3 channels, sample 2 of channel 1 is at index 2*3+1
    // = 7.
    auto raw = [&](size_t index) -> double {
        if (nBitsAllocated == 8)
            return bSigned ? double(static_cast<int8_t>(bytes[index])) : double(bytes[index]);
        const uint16_t value =
            bWords ? words[index] : uint16_t(bytes[2 * index] | (bytes[2 * index + 1] << 8));
        return bSigned ? double(static_cast<int16_t>(value)) : double(value);
    };

    DcmSequenceOfItems* definitions = nullptr;
    // The result is not checked: without definitions, every channel keeps the defaults below.
    item.findAndGetSequence(DCM_ChannelDefinitionSequence, definitions);
    group.nSamples = nSamples;
    group.channels.resize(nChannels);
    for (Uint16 c = 0; c < nChannels; ++c) {
        CWaveformChannel& channel = group.channels[c];
        // Channels beyond the last definition item also get the defaults.
        DcmItem* definition =
            definitions != nullptr && c < definitions->card() ? definitions->getItem(c) : nullptr;
        // With these defaults, a stored value passes through unchanged.
        double dSensitivity = 1.0, dCorrection = 1.0, dBaseline = 0.0;
        std::string units;
        if (definition != nullptr) {
            // The source is the code meaning, else the channel label, else "Channel n" counted
            // from 1.
            channel.strSource = FirstCode(*definition, DCM_ChannelSourceSequence, DCM_CodeMeaning);
            if (channel.strSource.empty())
                channel.strSource = ElementToString(*definition, DCM_ChannelLabel);
            dSensitivity = Number(*definition, DCM_ChannelSensitivity, 1.0);
            dCorrection = Number(*definition, DCM_ChannelSensitivityCorrectionFactor, 1.0);
            dBaseline = Number(*definition, DCM_ChannelBaseline, 0.0);
            units = FirstCode(*definition, DCM_ChannelSensitivityUnitsSequence, DCM_CodeValue);
        }
        if (channel.strSource.empty())
            channel.strSource = "Channel " + std::to_string(c + 1);
        channel.strLabel = StandardLeadName(channel.strSource);
        if (channel.strLabel.empty())
            channel.strLabel = channel.strSource;
        // Voltages are kept in millivolts, whatever they were stored in, so one gain fits every lead.
        const double toMillivolts = ToMillivolts(units);
        const double factor = toMillivolts > 0 ? toMillivolts : 1.0;
        channel.strUnits = toMillivolts > 0 ? "mV" : units;
        // With a sensitivity of 2.5 in uV and a correction of 1, dSensitivity is 0.0025 mV, so a
        // raw 400 gives 1.0 mV plus the baseline.
        channel.dSensitivity = dSensitivity * dCorrection * factor;
        channel.dBaseline = dBaseline * factor;
        channel.values.resize(nSamples);
        for (Uint32 s = 0; s < nSamples; ++s)
            channel.values[s] =
                static_cast<float>(raw(size_t(s) * nChannels + c) * channel.dSensitivity + channel.dBaseline);
    }
    // Only a group that was read in full uses up the budget.
    budget -= nTotal;
    return true;
}

} // namespace

std::string StandardLeadName(const std::string& source)
{
    // The words of the source, without brackets: "Lead aVR (Goldberger)" -> "lead", "avr".
    std::string text = Lower(source);
    // Everything from the first '(' on is dropped before the words are split.
    const size_t bracket = text.find('(');
    if (bracket != std::string::npos)
        text.erase(bracket);
    std::vector<std::string> words;
    std::string word;
    // The extra space flushes the last word.
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    // Words are tried from the last one back, so "II to V1" gives "V1" and "Lead I (Einthoven)"
    // gives "I".
    for (auto it = words.rbegin(); it != words.rend(); ++it)
        for (const char* lead : kTwelveLeads)
            if (*it == Lower(lead))
                return lead;
    return std::string();
}

bool ReadWaveform(DcmItem& dataset, CWaveform& waveform, std::string& error)
{
    // Reset first, so a failing read leaves no earlier data behind.
    waveform = CWaveform();
    try {
        DcmSequenceOfItems* sequence = nullptr;
        if (dataset.findAndGetSequence(DCM_WaveformSequence, sequence).bad() || sequence == nullptr ||
            sequence->card() == 0) {
            error = "the file holds no waveform";
            return false;
        }
        size_t budget = kMaxWaveformSamples;
        std::string groupError;
        // Each group is tried, even after one fails, and groupError ends up holding the reason of
        // the last failure.
        for (unsigned long i = 0; i < sequence->card(); ++i) {
            CWaveformGroup group;
            if (ReadGroup(*sequence->getItem(i), group, budget, groupError))
                waveform.groups.push_back(std::move(group));
        }
        ReadAnnotations(dataset, waveform);
        // The result is false only when no group could be read; annotations have been read either
        // way.
        if (waveform.groups.empty()) {
            error = groupError;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        error = std::string("the waveform cannot be read (") + e.what() + ")";
        // Cleared again so a throw part way leaves no partial groups.
        waveform = CWaveform();
        return false;
    }
}
