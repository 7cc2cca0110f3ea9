// The icons of the objects that are not images (reports, documents, waveforms...): a sheet with its kind
// written on it in the kind's colour, drawn at any size, for the browser's rows and the objects' windows.
#pragma once

#include "media/ObjectKind.h"

#include <QColor>
#include <QIcon>

QColor ObjectKindColour(EObjectKind kind);
QIcon ObjectKindIcon(EObjectKind kind, int nSide);
