// The concrete graphic objects made known to view/, which creates objects only through the maker of
// view/GraphicObject.h. Called once by every program that shows or loads objects: the viewer's start-up,
// the command-line tools, and the tests and benchmarks that need objects.
#pragma once

void RegisterGraphicObjects();
