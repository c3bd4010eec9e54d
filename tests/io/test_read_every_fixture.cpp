// Every fixture and every saved fuzz input goes through its reader: any result or a
// reader's own exception is fine, a crash or a foreign exception is not.
#include "core/exceptions.h"
#include "io/registry.h"
#include "io_helpers.h"
#include "../../fuzz/fuzz_inputs.h"

#include <QDirIterator>
#include <QTemporaryDir>

using namespace terravant;
using namespace terravant::importers;

namespace {

// Runs one read; only the readers' own exception kinds may leave it.
template <typename F>
void read_tolerantly(const QString& what, F&& read) {
    try {
        read();
    } catch (const core::TerravantError&) {
    } catch (const core::RuntimeError&) {
    } catch (const core::FileNotFoundError&) {
    } catch (const core::ValueError&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << what.toStdString() << ": unexpected " << e.what();
    }
}

QStringList files_under(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    out.sort();
    return out;
}

}  // namespace

TEST(ReadEveryFixture, FixturesAndFuzzCorporaNeverCrashAReader) {
    int read = 0;
    for (const QString& path : files_under(QStringLiteral(TERRAVANT_FIXTURES "/io"))) {
        // Through the registry, as the window and the tool open them.
        if (!io::format_of(path)) continue;
        read_tolerantly(path, [&] { io::read(path); });
        ++read;
    }
    EXPECT_GE(read, 30);
    const QString corpus = QStringLiteral(TERRAVANT_SOURCE_DIR "/fuzz/corpus");
    for (const QString& path : files_under(corpus + "/csv")) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        read_tolerantly(path, [&] { fuzz::read_csv(reinterpret_cast<const uint8_t*>(data.constData()), data.size()); });
    }
    for (const QString& path : files_under(corpus + "/kml")) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        read_tolerantly(path, [&] { fuzz::read_kml(reinterpret_cast<const uint8_t*>(data.constData()), data.size()); });
    }
    for (const QString& path : files_under(corpus + "/shapefile")) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        read_tolerantly(path, [&] { fuzz::read_shapefile(reinterpret_cast<const uint8_t*>(data.constData()), data.size()); });
    }
}
