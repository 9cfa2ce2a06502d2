// placeholder
#include "tools/maptool/Commands.h"
int runExportTmx(const std::vector<std::string>&) { return 2; }
int runImportTmx(const std::vector<std::string>&) { return 2; }
