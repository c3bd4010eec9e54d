// Start-up refuses to open a window when it cannot keep its log.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Startup, UnwritableLogFolderStopsBeforeAnyWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file where the home folder should be: no folder can be created below it.
    const QString fake_home = dir.path() + QStringLiteral("/home-is-a-file");
    QFile file(fake_home);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), fake_home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/terravant"), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(program.exitCode(), 0);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral(".terravant"))) << err.toStdString();
}

}  // namespace
