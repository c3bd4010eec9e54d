// Shared main for every test program: a real QApplication on the offscreen platform,
// with Qt WebEngine able to start as root and without a GPU.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Windows remember their choices between runs. Tests keep them in a folder of their own,
// never the user's, and each test starts as a first run would.
class FreshSettings : public ::testing::EmptyTestEventListener {
    void OnTestSuiteStart(const ::testing::TestSuite&) override { clear(); }
    void OnTestStart(const ::testing::TestInfo&) override { clear(); }
    static void clear() {
        QSettings settings(QStringLiteral("Terravant"), QStringLiteral("Terravant"));
        settings.clear();
        settings.sync();
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTemporaryDir settings_dir;
    for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
        QSettings::setPath(QSettings::NativeFormat, scope, settings_dir.path());
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
    return RUN_ALL_TESTS();
}
