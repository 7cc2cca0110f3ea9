// The ECG sheet as geometry: a 1 mV step is 10 mm high at 10 mm/mV and 1 s is 25 mm at 25 mm/s, to
// within one pixel at the scale drawn; the other speeds and gains scale alike; twelve standard leads take
// the 3 x 4 layout with a rhythm strip; the caliper reads back what it spans.
#include "view/WaveformSheet.h"
#include "media/Waveform.h"
#include "tests/support/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

using tavolin::test::CRecordedCall;
using tavolin::test::CRecordingCanvas;

namespace {

// One group sampled at 500 Hz for 4 s: channel 0 steps from 0 to 1 mV at 1 s.
CWaveformGroup StepGroup(const std::vector<std::string>& labels)
{
    CWaveformGroup group;
    group.dSamplingFrequency = 500.0;
    group.nSamples = 2000;
    for (const std::string& label : labels) {
        CWaveformChannel channel;
        channel.strLabel = label;
        channel.strSource = "Lead " + label;
        channel.strUnits = "mV";
        channel.values.assign(group.nSamples, 0.0f);
        group.channels.push_back(channel);
    }
    for (size_t s = 500; s < group.nSamples; ++s)
        group.channels[0].values[s] = 1.0f;
    return group;
}

// The trace's line segments (black pen), in drawing order.
std::vector<CRecordedCall> TraceLines(const CRecordingCanvas& canvas)
{
    std::vector<CRecordedCall> lines;
    for (const auto& call : canvas.Calls(CRecordedCall::Line))
        if (call.pen.color == RGB(0, 0, 0))
            lines.push_back(call);
    return lines;
}

} // namespace

TEST(WaveformSheet, StepAndSecondAreExactAtEveryScale)
{
    const CWaveformGroup group = StepGroup({"X"});
    const CWaveformSheet sheet(group);
    ASSERT_FALSE(sheet.IsTwelveLead());
    for (double ppmm : {96.0 / 25.4, 4.5, 110.0 / 25.4, 7.3}) {
        for (double speed : {12.5, 25.0, 50.0}) {
            for (double gain : {5.0, 10.0, 20.0}) {
                CWaveformScale scale;
                scale.dPixelsPerMm = ppmm;
                scale.dMmPerSecond = speed;
                scale.dMmPerMillivolt = gain;
                const auto traces = sheet.Layout(scale);
                ASSERT_EQ(traces.size(), 1u);
                const CPoint origin(7, 11);
                const CPoint at0 = CWaveformSheet::TracePoint(traces[0], 0.0, 0.0, scale, origin);
                const CPoint at1s = CWaveformSheet::TracePoint(traces[0], 1.0, 0.0, scale, origin);
                const CPoint step = CWaveformSheet::TracePoint(traces[0], 1.0, 1.0, scale, origin);
                EXPECT_NEAR(at1s.x - at0.x, speed * ppmm, 1.0) << ppmm << " " << speed;
                EXPECT_NEAR(at1s.y - step.y, gain * ppmm, 1.0) << ppmm << " " << gain;

                // What is drawn: the trace's vertical jump at the step is the gain, and it lies one second
                // after the trace's start.
                CRecordingCanvas canvas;
                sheet.Draw(canvas, scale, origin);
                const auto lines = TraceLines(canvas);
                const CRecordedCall* jump = nullptr;
                // The largest rise after the trace's start (the calibration pulse lies before it); at
                // high speeds the step is one steep segment between two samples rather than a vertical.
                for (const auto& line : lines)
                    if (line.from.x >= at0.x && line.from.y - line.to.y > 2)
                        if (jump == nullptr || line.from.y - line.to.y > jump->from.y - jump->to.y)
                            jump = &line;
                ASSERT_NE(jump, nullptr);
                EXPECT_NEAR(jump->from.y - jump->to.y, gain * ppmm, 1.0) << ppmm << " " << gain;
                EXPECT_NEAR(jump->from.x - at0.x, speed * ppmm, 1.0) << ppmm << " " << speed;
            }
        }
    }
}

TEST(WaveformSheet, CalibrationPulseIsOneMillivolt)
{
    const CWaveformGroup group = StepGroup({"X"});
    const CWaveformSheet sheet(group);
    CWaveformScale scale;
    CRecordingCanvas canvas;
    sheet.Draw(canvas, scale, CPoint(0, 0));
    const auto lines = TraceLines(canvas);
    // The vertical rise in the margin is the pulse at the row's start, 10 mm at 10 mm/mV.
    for (const auto& line : lines) {
        if (line.from.x == line.to.x && line.from.y > line.to.y &&
            line.from.x < CWaveformSheet::kLeftMarginMm * scale.dPixelsPerMm) {
            EXPECT_NEAR(line.from.y - line.to.y, 10 * scale.dPixelsPerMm, 1.0);
            return;
        }
    }
    ADD_FAILURE() << "no calibration pulse";
}

TEST(WaveformSheet, TwelveLeadsTakeTheUsualLayoutWithARhythmStrip)
{
    std::vector<std::string> labels(std::begin(kTwelveLeads), std::end(kTwelveLeads));
    std::reverse(labels.begin(), labels.end()); // stored in another order: the layout still finds them
    CWaveformGroup group = StepGroup(labels);
    group.nSamples = 5000;
    for (auto& channel : group.channels)
        channel.values.assign(5000, 0.0f);
    const CWaveformSheet sheet(group);
    ASSERT_TRUE(sheet.IsTwelveLead());
    CWaveformScale scale;
    const auto traces = sheet.Layout(scale);
    ASSERT_EQ(traces.size(), 13u);
    auto labelOf = [&](const CWaveformSheet::CTrace& t) {
        return group.channels[size_t(t.nChannel)].strLabel;
    };
    // Row by row: I aVR V1 V4 / II aVL V2 V5 / III aVF V3 V6, each column 2.5 s (62.5 mm) wide.
    const char* const expected[3][4] = {
        {"I", "aVR", "V1", "V4"}, {"II", "aVL", "V2", "V5"}, {"III", "aVF", "V3", "V6"}};
    for (const auto& t : traces) {
        if (t.t1 - t.t0 > 5.0)
            continue;
        const int col = static_cast<int>(std::lround(t.t0 / 2.5));
        const int row =
            static_cast<int>(std::lround((t.yMm - CWaveformSheet::kHeaderMm) / t.dRowHeightMm - 0.5));
        EXPECT_EQ(labelOf(t), expected[row][col]);
        EXPECT_DOUBLE_EQ(t.xMm, CWaveformSheet::kLeftMarginMm + col * 62.5);
        EXPECT_DOUBLE_EQ(t.t1 - t.t0, 2.5);
    }
    // The rhythm strip: lead II over the whole 10 s, below the three rows.
    const auto& rhythm = traces.back();
    EXPECT_EQ(labelOf(rhythm), "II");
    EXPECT_DOUBLE_EQ(rhythm.t1 - rhythm.t0, 10.0);
    EXPECT_GT(rhythm.yMm, traces[2].yMm);
    EXPECT_NEAR(sheet.WidthMm(scale), CWaveformSheet::kLeftMarginMm + 250.0 + 5.0, 1e-9);
}

TEST(WaveformSheet, OtherGroupsGetOneRowPerChannel)
{
    CWaveformGroup group = StepGroup({"I", "II", "Pleth"});
    group.channels[2].strUnits = "mmHg";
    for (size_t s = 0; s < group.nSamples; ++s)
        group.channels[2].values[s] = 80.0f + 40.0f * float(s % 500) / 500.0f;
    const CWaveformSheet sheet(group);
    EXPECT_FALSE(sheet.IsTwelveLead());
    CWaveformScale scale;
    const auto traces = sheet.Layout(scale);
    ASSERT_EQ(traces.size(), 3u);
    EXPECT_LT(traces[0].yMm, traces[1].yMm);
    EXPECT_LT(traces[1].yMm, traces[2].yMm);
    // The pressure is fitted into its row, not drawn at 10 mm per mmHg.
    EXPECT_LT(traces[2].dMmPerUnit * 40.0, traces[2].dRowHeightMm);
    EXPECT_DOUBLE_EQ(traces[0].dMmPerUnit, 10.0);
}

TEST(WaveformSheet, CaliperReadsMillisecondsAndMillivolts)
{
    CWaveformScale scale;
    scale.dPixelsPerMm = 4.0;
    // 25 mm across (100 px) is 1000 ms at 25 mm/s; 10 mm up (40 px) is 1 mV at 10 mm/mV.
    EXPECT_EQ(CWaveformSheet::CaliperText(CPoint(10, 100), CPoint(110, 60), scale), "1000 ms, 1.00 mV");
    EXPECT_EQ(CWaveformSheet::CaliperText(CPoint(110, 60), CPoint(10, 100), scale), "1000 ms, -1.00 mV");
    scale.dMmPerSecond = 50.0;
    scale.dMmPerMillivolt = 20.0;
    EXPECT_EQ(CWaveformSheet::CaliperText(CPoint(0, 0), CPoint(40, 0), scale), "200 ms, 0.00 mV");
}
