// The conversion driver: the stages, run one after another in a fixed order.
// No stage's outcome is looked at; a stage that fails prints its message and
// the next one runs.
#pragma once

#include "base/conversion.hpp"
#include "graphics/graphics_tables.hpp"
#include "maps/maps_tables.hpp"
#include "pages/pages_tables.hpp"

namespace unpack {

// The tables of every stage. A fresh StageTables is the state at program
// start: every table holds its initial value.
struct StageTables {
  MapTables maps;
  GraphicsTables graphics;
  PageTables pages;
};

// Runs the six stages and, when any reported damage, ends the log with the
// count of the reports (ReportDamageSummary).
void RunStages(Conversion& c, StageTables& tables);

// Makes the process safe to write files in, whatever started it: each of the
// descriptors 0, 1 and 2 that is closed is opened on /dev/null, so that no data
// file can take its number and receive the log; and SIGPIPE is ignored, so that
// a log whose reader has gone (`| head -c 1`) loses its lines instead of ending
// the conversion. Called first by unpack_files.
void PrepareStandardDescriptors();

// The whole program for one variant: converts the data files under the working
// directory, logging to standard output, and ends with the line of
// MissingInputsLine on standard error when some input could not be opened.
// Always returns 0, the exit status.
int unpack_files(const Variant& variant);

}  // namespace unpack
