/*
 * Makes the Debian package with CPack from the finished build, unpacks it without installing it,
 * and checks the result with the system's own tools. initTestCase() sets the paths of the package
 * and of the unpacked tree, which the tests after it read; if it fails, Qt Test runs none of them.
 * External programs are started through run(), which turns a failed start, a crash or a timeout
 * into exit code -1, so a test compares one number and shows the program's output on failure. The
 * last test stands apart: it configures the source tree afresh and needs only the work folder.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString BuildDir = QStringLiteral(VARNEL_BUILD_DIR);
const QString AppId = QStringLiteral(VARNEL_APP_ID);
// The same version must appear in the package's file name, its control field, its changelog, its
// metainfo and the program's own answer to --version.
const QString Version = QStringLiteral(VARNEL_VERSION);

// The exit code starts at -1 and is set only after a normal end, so a failed run cannot pass for a
// successful one.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end; a program that cannot start or does not end in
// time gives exit code -1.
Run run(const QString &program, const QStringList &arguments, int timeoutMs = 120000)
{
    // The arguments go to the program as a list without a shell, so paths need no quoting and
    // wildcards are not expanded.
    QProcess process;
    process.start(program, arguments);
    Run result;
    if (!process.waitForStarted(10000)) {
        result.err = program + QStringLiteral(": ") + process.errorString();
        return result;
    }
    // A crash also counts as finished, but its exit code means nothing, so the exit status is
    // asked as well.
    if (process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    else
        process.kill();
    // Output is read after a timeout too, so what the program said until then can appear in the
    // failure message.
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err += QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The value of an unlocalised key of a desktop entry.
QString desktopValue(const QString &entry, const QString &key)
{
    // The key is escaped because the brackets in Name[zh_CN] would otherwise be a character class.
    // The line start and the "=" keep "Name" from matching "GenericName=" or "Name[zh_CN]=".
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(key) + QStringLiteral("=(.*)$"),
                                  QRegularExpression::MultilineOption);
    // A missing key gives an empty string, since a failed match captures nothing.
    return line.match(entry).captured(1);
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void holdsExactlyTheInstalledFiles();
    void controlFields_data();
    void controlFields();
    void extractedProgramsRun();
    void desktopEntryValidatesAndResolves();
    void lintianFindsNoErrors();
    void buildsWithoutTests();

private:
    // Holds the package, the unpacked tree and the extra build folder, and removes them all when
    // the test object goes.
    QTemporaryDir m_work;
    QString m_deb;
    QString m_tree;
};

void TestPackage::initTestCase()
{
    QVERIFY(m_work.isValid());
    // The package is made in a folder of this test's own, from the binaries
    // the build already has.
    const QString out = m_work.filePath(QStringLiteral("package"));
    const Run cpack = run(QStringLiteral(CPACK_COMMAND), {"--config", BuildDir + "/CPackConfig.cmake", "-B", out}, 240000);
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));

    const Run arch = run(QStringLiteral("dpkg"), {"--print-architecture"});
    // dpkg names the architecture as the package's file name does, amd64 for example. Its output
    // ends in a line feed, hence the trimming below.
    QCOMPARE(arch.exitCode, 0);
    m_deb = out + QStringLiteral("/varnel_%1_%2.deb").arg(Version, arch.out.trimmed());
    // On failure the message lists what CPack did make, which shows a wrong name at once.
    QVERIFY2(QFileInfo::exists(m_deb), qPrintable(QDir(out).entryList().join(u' ')));

    m_tree = m_work.filePath(QStringLiteral("tree"));
    // -x only unpacks the files: it needs no root rights, runs no scripts and leaves dpkg's
    // database alone.
    const Run extract = run(QStringLiteral("dpkg-deb"), {"-x", m_deb, m_tree});
    QVERIFY2(extract.exitCode == 0, qPrintable(extract.err));
}

void TestPackage::holdsExactlyTheInstalledFiles()
{
    // Every file the package holds, with its mode: no more, so removing the
    // package leaves nothing behind, and nothing outside /usr.
    const Run list = run(QStringLiteral("dpkg-deb"), {"-c", m_deb});
    QCOMPARE(list.exitCode, 0);
    QStringList files;
    for (const QString &line : list.out.split(u'\n', Qt::SkipEmptyParts)) {
        // A line reads as tar's long listing does: mode, owner/group, size, date, time, path.
        // Field 1 is thus the owner and the last field the path, which holds as long as no path
        // contains a space.
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        // The files must belong to root although an ordinary user may build the package.
        QCOMPARE(fields.value(1), QStringLiteral("root/root"));
        // Folders are not listed among the expected files, but each must have the usual mode.
        if (!fields.value(0).startsWith(u'd'))
            files << fields.value(0) + u' ' + fields.last();
        else
            QCOMPARE(fields.value(0), QStringLiteral("drwxr-xr-x"));
    }
    files.sort();
    QStringList expected = {
        "-rwxr-xr-x ./usr/bin/varnel",
        "-rwxr-xr-x ./usr/bin/varnel-sim",
        "-rw-r--r-- ./usr/share/applications/" + AppId + ".desktop",
        "-rw-r--r-- ./usr/share/doc/varnel/changelog.gz",
        "-rw-r--r-- ./usr/share/doc/varnel/copyright",
        "-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/" + AppId + ".png",
        "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/" + AppId + ".svg",
        "-rw-r--r-- ./usr/share/man/man1/varnel-sim.1.gz",
        "-rw-r--r-- ./usr/share/man/man1/varnel.1.gz",
        "-rw-r--r-- ./usr/share/metainfo/" + AppId + ".metainfo.xml",
    };
#if VARNEL_HAS_LOG
    // The log program is optional in the build; when it is there, its unit, examples and man page
    // must come with it.
    expected << "-rwxr-xr-x ./usr/bin/varnel-log"
             << "-rw-r--r-- ./usr/lib/systemd/system/varnel-log@.service"
             << "-rw-r--r-- ./usr/share/doc/varnel/examples/varnel-log.conf"
             << "-rw-r--r-- ./usr/share/doc/varnel/examples/varnel_subscribe.py"
             << "-rw-r--r-- ./usr/share/man/man1/varnel-log.1.gz";
#endif
    // Sorted once all entries are in, because both lists must be in the same order and the place
    // of the AppId names depends on their text.
    expected.sort();
    QCOMPARE(files, expected);

    // No maintainer scripts and no configuration files: what dpkg unpacked
    // is all there is to remove.
    const Run control = run(QStringLiteral("dpkg-deb"), {"-I", m_deb});
    QCOMPARE(control.exitCode, 0);
    // dpkg-deb -I lists each control file on a line with its size, such as " 120 bytes, 5 lines
    // postinst". Asking for the size keeps the same word in the description from matching.
    for (const char *part : {"conffiles", "preinst", "postinst", "prerm", "postrm"})
        QVERIFY2(!control.out.contains(QRegularExpression(QStringLiteral("^\\s+\\d+ bytes, .* %1\\s").arg(part),
                                                          QRegularExpression::MultilineOption)),
                 part);

    // The copyright file is the project's licence.
    QCOMPARE(readText(m_tree + "/usr/share/doc/varnel/copyright"),
             readText(QStringLiteral(VARNEL_SOURCE_DIR "/LICENSE")));
    // The changelog's newest entry is this version's: a version raised
    // without an entry of its own is caught here.
    const Run changelog = run(QStringLiteral("gzip"), {"-dc", m_tree + "/usr/share/doc/varnel/changelog.gz"});
    QCOMPARE(changelog.exitCode, 0);
    // A changelog begins with a line such as "varnel (1.0) unstable; urgency=medium"; what stands
    // before the semicolon is compared.
    QCOMPARE(changelog.out.section(u'\n', 0, 0).section(u';', 0, 0), QStringLiteral("varnel (%1) unstable").arg(Version));
}

void TestPackage::controlFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pattern");

    // The "$" also matches before a final line feed, so the one that dpkg-deb prints does no harm.
    QTest::newRow("Package") << "Package" << "^varnel$";
    // Escaped so that the dots in the version match only dots.
    QTest::newRow("Version") << "Version" << "^" + QRegularExpression::escape(Version) + "$";
    QTest::newRow("Section") << "Section" << "^electronics$";
    QTest::newRow("Maintainer") << "Maintainer" << "^The Varnel developers <[^>]+@[^>]+>$";
    // The synopsis has at most 1 + 78 = 79 characters, and at least one line of longer
    // description, indented by a space, must follow it.
    QTest::newRow("Description") << "Description" << "^\\S.{0,78}\n( \\S.{0,78}\n)+";
    // Read from the binaries, so Qt's libraries are there without being
    // listed by hand; the fonts are added.
    for (const char *dependency : {"libc6", "libqt6core6", "libqt6widgets6", "libqt6serialport6",
                                   "libqt6svg6", "libqt6printsupport6", "fonts-wqy-microhei",
                                   "fonts-dejavu-core"})
        QTest::newRow(dependency) << "Depends" << QStringLiteral("(^|, )%1( \\([^)]*\\))?(,|$)").arg(dependency);
}

void TestPackage::controlFields()
{
    QFETCH(QString, field);
    QFETCH(QString, pattern);
    // Asked for a single field, dpkg-deb prints its value without the field's name, so the
    // patterns can start at the value.
    const Run value = run(QStringLiteral("dpkg-deb"), {"-f", m_deb, field});
    QCOMPARE(value.exitCode, 0);
    // A dependency must stand as a whole entry between commas, with or without a version: "libc6
    // (>= 2.34)," matches libc6, while "libc6-dev" does not.
    QVERIFY2(QRegularExpression(pattern).match(value.out).hasMatch(), qPrintable(value.out));
}

void TestPackage::extractedProgramsRun()
{
    const Run version = run(m_tree + "/usr/bin/varnel", {"--version"});
    QCOMPARE(version.exitCode, 0);
    // The whole output is compared, so an extra warning on standard output would fail as well.
    QCOMPARE(version.out, QStringLiteral("varnel %1\n").arg(Version));

    const Run simHelp = run(m_tree + "/usr/bin/varnel-sim", {"--help"});
    QCOMPARE(simHelp.exitCode, 0);
    QVERIFY(simHelp.out.contains(QStringLiteral("--baud")));

    // Stripped, as a package's binaries are.
    const Run sections = run(QStringLiteral("readelf"), {"-S", "-W", m_tree + "/usr/bin/varnel"});
    QCOMPARE(sections.exitCode, 0);
    // Stripping removes .symtab but keeps .dynsym, which the dynamic linker needs, so only the
    // first is looked for.
    QVERIFY(!sections.out.contains(QStringLiteral(".symtab")));
}

void TestPackage::desktopEntryValidatesAndResolves()
{
    const QString desktop = m_tree + "/usr/share/applications/" + AppId + ".desktop";
    const QString metainfo = m_tree + "/usr/share/metainfo/" + AppId + ".metainfo.xml";
    const Run entry = run(QStringLiteral("desktop-file-validate"), {desktop});
    // The validator can end with 0 and still print warnings, so its output must be empty too.
    QVERIFY2(entry.exitCode == 0 && entry.out.isEmpty(), qPrintable(entry.out + entry.err));
    // --no-net keeps the result from depending on whether the links in the metainfo can be
    // reached. Output is expected even on success, so only the exit code counts.
    const Run appstream = run(QStringLiteral("appstreamcli"), {"validate", "--no-net", "--explain", metainfo});
    QVERIFY2(appstream.exitCode == 0, qPrintable(appstream.out + appstream.err));

    // The menu entry starts a program the package holds, shows an icon it
    // holds, and is the one the metainfo names.
    const QString text = readText(desktop);
    // The first word is the program; field codes such as %f may follow it.
    const QString exec = desktopValue(text, QStringLiteral("Exec")).section(u' ', 0, 0);
    QVERIFY(QFileInfo(m_tree + "/usr/bin/" + exec).isExecutable());
    // The icon is given by name, without folder or extension, so the theme finds both the scalable
    // and the 256-pixel file.
    QCOMPARE(desktopValue(text, QStringLiteral("Icon")), AppId);
    QVERIFY(desktopValue(text, QStringLiteral("Name[zh_CN]")).contains(QRegularExpression("\\p{Han}")));
    QVERIFY(desktopValue(text, QStringLiteral("Comment[zh_CN]")).contains(QRegularExpression("\\p{Han}")));
    QVERIFY(readText(metainfo).contains("<launchable type=\"desktop-id\">" + AppId + ".desktop</launchable>"));
    QVERIFY(readText(metainfo).contains("<release version=\"" + Version + "\""));

    // A null image means that the file is missing or that Qt could not render it.
    const QImage svg(m_tree + "/usr/share/icons/hicolor/scalable/apps/" + AppId + ".svg");
    QVERIFY(!svg.isNull());
    const QImage png(m_tree + "/usr/share/icons/hicolor/256x256/apps/" + AppId + ".png");
    QCOMPARE(png.size(), QSize(256, 256));
    // Rendered, not blank: the middle of the picture is the plot screen's
    // black, and somewhere a trace's colour.
    QCOMPARE(png.pixelColor(128, 40).alpha(), 255);
    // Goes down the middle column, x = 128, and stops at the first pure white pixel.
    bool coloured = false;
    for (int y = 0; y < 256 && !coloured; ++y)
        coloured = png.pixelColor(128, y) == QColor(255, 255, 255);
    QVERIFY(coloured);

    // The man pages are roff that man can lay out without complaint.
    QStringList pages = {"varnel.1.gz", "varnel-sim.1.gz"};
#if VARNEL_HAS_LOG
    pages << "varnel-log.1.gz";
#endif
    for (const QString &page : pages) {
        const Run man = run(QStringLiteral("man"), {"--warnings", "-l", m_tree + "/usr/share/man/man1/" + page});
        // A layout warning goes to standard error and need not change the exit code, so both are
        // checked.
        QVERIFY2(man.exitCode == 0 && man.err.isEmpty(), qPrintable(page + ": " + man.err));
    }
}

void TestPackage::lintianFindsNoErrors()
{
    const Run lintian = run(QStringLiteral("lintian"), {m_deb}, 240000);
    // Tells a lintian that is missing or ran out of time from one that found errors.
    QVERIFY2(lintian.exitCode != -1, qPrintable(lintian.err));
    // lintian starts an error's line with "E: " and a warning's with "W: ", so warnings do not
    // match.
    const QRegularExpression error(QStringLiteral("^E: .*$"), QRegularExpression::MultilineOption);
    QVERIFY2(!error.match(lintian.out + lintian.err).hasMatch(), qPrintable(lintian.out));
    QCOMPARE(lintian.exitCode, 0);
}

void TestPackage::buildsWithoutTests()
{
    // A packager's configuration: no test programs and no benchmarks.
    const QString dir = m_work.filePath(QStringLiteral("no-tests"));
    // Only configures and builds nothing. The folder is new, so no cached BUILD_TESTING value can
    // take part.
    const Run configure = run(QStringLiteral(CMAKE_COMMAND),
                              {"-S", VARNEL_SOURCE_DIR, "-B", dir, "-DBUILD_TESTING=OFF"});
    QVERIFY2(configure.exitCode == 0, qPrintable(configure.out + configure.err));
    // The program's folder must be there, or the missing test folders below would prove nothing.
    QVERIFY(QFileInfo::exists(dir + "/app"));
    QVERIFY(QFileInfo::exists(dir + "/CPackConfig.cmake"));
    QVERIFY(!QFileInfo::exists(dir + "/tests"));
    QVERIFY(!QFileInfo::exists(dir + "/bench"));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
