// Headless pictures of the objects that are not images, exactly as their windows show them: a page of a
// report (or of any page of HTML), a page of a PDF, or the ECG sheet. For tavolin-render and the tests.
#pragma once

#include <QImage>

#include <string>

struct CImageEntry;

// Renders page nPage (from 0) of the entry's object. A page of HTML is laid out nWidth pixels wide and cut
// into pages nHeight high; a PDF page is scaled to fit nWidth x nHeight; the ECG sheet is drawn to fit
// nWidth (at 96 dots per inch when nWidth is 0) and pages are its multiplex groups. A null image, with
// the reason, when there is no such page.
QImage RenderObjectPage(const CImageEntry& entry, int nPage, int nWidth, int nHeight, std::string& error);
