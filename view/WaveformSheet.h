// A waveform group drawn as a calibrated paper sheet through the canvas: a 1 mm and 5 mm grid, each lead
// at the chosen paper speed (mm/s) and gain (mm/mV), a 1 mV calibration pulse at the start of each row,
// and the leads' labels. Twelve standard leads take the usual layout (three rows of four 2.5 s columns:
// I aVR V1 V4 / II aVL V2 V5 / III aVF V3 V6, then lead II for the whole record as a rhythm strip); any
// other group gets one row per channel. Channels that are not voltages are scaled to fit their row.
//
// The sheet is laid out in millimetres; a scale in pixels per millimetre maps it to the canvas, so the
// same sheet is exact on a screen of known resolution and in a rendering of any size. The sheet holds a
// pointer to the group it draws, which must outlive it.
#pragma once

#include "media/Waveform.h"
#include "view/Canvas.h"

#include <string>
#include <vector>

struct CWaveformScale {
    double dMmPerSecond = 25.0;
    double dMmPerMillivolt = 10.0;
    double dPixelsPerMm = 96.0 / 25.4; // a 96 dots-per-inch screen
};

class CWaveformSheet {
public:
    explicit CWaveformSheet(const CWaveformGroup& group);

    // One trace on the sheet: a channel from time t0 to t1 (seconds), starting at x (mm) on a row whose
    // baseline is at y (mm).
    struct CTrace {
        int nChannel = 0;
        double t0 = 0.0, t1 = 0.0;
        double xMm = 0.0, yMm = 0.0;
        double dRowHeightMm = 0.0;
        double dMmPerUnit = 0.0; // vertical scale of this channel's values
        double dCentre = 0.0;    // the value drawn at the baseline (non-voltage channels: their middle)
    };

    bool IsTwelveLead() const { return m_bTwelveLead; }
    // The traces of the layout for a scale (speed and gain matter, not the pixel scale).
    std::vector<CTrace> Layout(const CWaveformScale& scale) const;
    // The sheet's size in millimetres and in pixels.
    double WidthMm(const CWaveformScale& scale) const;
    double HeightMm(const CWaveformScale& scale) const;
    CSize SizeInPixels(const CWaveformScale& scale) const;

    // Draws the sheet with its top-left corner at origin.
    void Draw(CCanvas& canvas, const CWaveformScale& scale, CPoint origin) const;

    // A point of a trace in canvas pixels: the sample value at time t.
    static CPoint TracePoint(const CTrace& trace, double t, double value, const CWaveformScale& scale,
                             CPoint origin);

    // The caliper between two points: "400 ms, 1.00 mV" (time and amplitude at the scale).
    static std::string CaliperText(CPoint a, CPoint b, const CWaveformScale& scale);
    static void DrawCaliper(CCanvas& canvas, CPoint a, CPoint b, const CWaveformScale& scale);

    static constexpr double kLeftMarginMm = 10.0; // the calibration pulse and labels
    static constexpr double kHeaderMm = 8.0;

private:
    void DrawGrid(CCanvas& canvas, const CWaveformScale& scale, CPoint origin) const;
    void DrawTrace(CCanvas& canvas, const CTrace& trace, const CWaveformScale& scale, CPoint origin) const;

    const CWaveformGroup& m_group;
    bool m_bTwelveLead = false;
    int m_nLead[12]; // channel of each standard lead, in kTwelveLeads order
};
