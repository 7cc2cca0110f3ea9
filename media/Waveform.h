// Waveforms (ECG, hemodynamic, respiratory...) read into plain structures: each multiplex group with its
// sampling frequency and channels, each channel's samples as physical values with its label and units
// (sensitivity, correction factor and baseline applied), and the annotations stored with them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class DcmItem;

struct CWaveformChannel {
    std::string strLabel;      // the lead's short name when it is one ("II", "aVR", "V1"), else the source
    std::string strSource;     // the source as coded ("Lead II"), or the channel label
    std::string strUnits;      // the units of the values: "mV" for every voltage, else as stored ("mmHg")
    double dSensitivity = 1.0; // units per stored value, correction factor included (for the display)
    double dBaseline = 0.0;
    std::vector<float> values; // physical values, one per sample
};

struct CWaveformGroup {
    std::string strLabel;            // Multiplex Group Label ("RHYTHM"), or "" when none
    double dSamplingFrequency = 0.0; // Hz
    size_t nSamples = 0;
    std::vector<CWaveformChannel> channels;
    double Duration() const { return dSamplingFrequency > 0 ? double(nSamples) / dSamplingFrequency : 0.0; }
};

struct CWaveform {
    std::vector<CWaveformGroup> groups;
    std::vector<std::string> annotations; // "QRS Duration: 94 ms", free text, in file order
};

// At most this many samples (all channels of all groups) are read: an ECG holds tens of thousands, a
// day's ambulatory record a few tens of millions.
constexpr size_t kMaxWaveformSamples = size_t(32) * 1024 * 1024;

// Reads the waveforms of dataset. Groups that cannot be read (unsupported sample encoding, data shorter
// than its header claims, more samples than kMaxWaveformSamples) are refused with the reason; false when
// no group can be shown. Never reads more of the file than the samples it keeps.
bool ReadWaveform(DcmItem& dataset, CWaveform& waveform, std::string& error);

// The standard twelve leads in their usual order: I, II, III, aVR, aVL, aVF, V1 to V6.
extern const char* const kTwelveLeads[12];
// The short lead name of a coded lead source ("Lead II", "Lead aVR (Goldberger)", "5.6.3-9-2 II"), or ""
// when it is not one of the twelve.
std::string StandardLeadName(const std::string& source);
