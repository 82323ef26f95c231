// Runs the review's analysis on each file named on the command line, as the
// review does for its answer 3, so that the tests can see the exact console bytes.
#include "filemaint/inspect/analyse.h"
#include "platform/run_end.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) AnalyseFile(argv[i]);
  EndRun(kExitSuccess);
}
