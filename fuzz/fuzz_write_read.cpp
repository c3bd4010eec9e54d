// libFuzzer entry: rows with any IDs and coordinates through each writer and back
// through its reader (fuzz_write_read.h). A writer's refusal is fine; a file written
// that its reader cannot read back as written aborts.
#include "fuzz_inputs.h"
#include "fuzz_write_read.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_write_read";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const bool quiet = (terravant::fuzz::quiet(), true);
    (void)quiet;
    terravant::fuzz::write_and_read(data, size);
    return 0;
}
