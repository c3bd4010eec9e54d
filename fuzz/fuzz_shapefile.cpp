// libFuzzer entry: arbitrary bytes through the shapefile reader. The reader's own failures
// are expected; anything else (a crash, a sanitizer report, a foreign exception) is a bug.
#include "core/exceptions.h"
#include "fuzz_inputs.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_shapefile";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const bool quiet = (terravant::fuzz::quiet(), true);
    (void)quiet;
    try {
        terravant::fuzz::read_shapefile(data, size);
    } catch (const terravant::core::TerravantError&) {
    } catch (const terravant::core::RuntimeError&) {
    } catch (const terravant::core::FileNotFoundError&) {
    } catch (const terravant::core::ValueError&) {
    }
    return 0;
}
