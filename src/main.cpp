// ZEVA Notara: the dedicated desktop application of the meeting-notes platform.
#include "app/run.h"

int main(int argc, char** argv) {
  app::run(argc, argv);
  return 0;
}
