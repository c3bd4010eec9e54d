// `cmake --install` (what `make install` runs) into a temporary prefix: the installed
// command-line tool runs and finds the installed resource folder; the window program,
// its resources, the desktop entry and the icon are where desktops look for them.
#include <QFileInfo>

#include "cli_process.h"

namespace {

TEST(Install, TemporaryPrefixHoldsARunnableInstallation) {
    REQUIRE_PROGRAM("cmake");
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    // The build folder is the parent of this test program's folder, resolved to its canonical
    // path. cmake installs from there into the temporary prefix.
    const QString build = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalPath();
    const CliRun install = run_program(QStringLiteral("cmake"), {"--install", build, "--prefix", prefix.path()});
    ASSERT_EQ(install.code, 0) << install.err_text().toStdString() << install.out_text().toStdString();

    const QString p = prefix.path();
    // Both programs must end up in bin as executable files.
    for (const char* program : {"/bin/terravant", "/bin/terravant-cli"}) {
        const QFileInfo info(p + QLatin1String(program));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << program;
    }
    for (const char* file : {"/share/terravant/map_base.html", "/share/terravant/icons/norvale_logo.png",
                             "/share/terravant/icons/save-3-fill.svg", "/share/terravant/leaflet/leaflet.js",
                             "/share/terravant/leaflet/leaflet.css", "/share/icons/hicolor/64x64/apps/terravant.png"})
        EXPECT_TRUE(QFileInfo(p + QLatin1String(file)).isFile()) << file;

    const QString desktop = QString::fromUtf8(read_bytes(p + QStringLiteral("/share/applications/terravant.desktop")));
    EXPECT_TRUE(desktop.startsWith(QStringLiteral("[Desktop Entry]\n"))) << desktop.toStdString();
    // Each key line is wrapped in newlines, so only a whole line matches, not a fragment of a
    // longer value.
    for (const char* line : {"\nType=Application\n", "\nExec=terravant\n", "\nIcon=terravant\n", "\nTerminal=false\n"})
        EXPECT_TRUE(desktop.contains(QLatin1String(line))) << line;

    const CliRun version = run_program(p + QStringLiteral("/bin/terravant-cli"), {"--version"});
    EXPECT_EQ(version.code, 0) << version.err_text().toStdString();
    // The installed tool reports its resource folder, which must be the installed share/terravant
    // under the prefix and not the build tree.
    EXPECT_TRUE(version.out_text().contains(QStringLiteral("Recursos: %1/share/terravant\n").arg(p)))
        << version.out_text().toStdString();

    const CliRun convert = run_program(p + QStringLiteral("/bin/terravant-cli"),
                                       {"convert", "--from", "utm", "--to", "dd", "--zone", "18", "--hemisphere", "norte",
                                        cli_fixture("utm_18n.csv")});
    EXPECT_EQ(convert.code, 0) << convert.err_text().toStdString();
    // A conversion run by the installed tool must give the expected first row, which shows it
    // works outside the build tree.
    EXPECT_TRUE(convert.out.contains("\r\n1,-75.000000,18.088709\r\n")) << convert.out.toStdString();
}

}  // namespace
