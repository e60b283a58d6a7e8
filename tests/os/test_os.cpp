// The system seam's portable parts: what the proxy variables ask for, and what a path names.
#include "os/environmentproxy.h"
#include "os/files.h"
#include "support/childprocess.h"

#include <QFile>
#include <QHash>
#include <QNetworkProxyQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class TestOs final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void proxyFromEnvironment_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("variables"); // NAME=VALUE
        QTest::addColumn<QString>("expected");      // "none", "direct", or TYPE HOST:PORT USER
        const QString http = QStringLiteral("http://www.meipai.com/media/1");
        const QString https = QStringLiteral("https://www.meipai.com/media/1");
        QTest::newRow("nothing set") << http << QStringList{} << QStringLiteral("none");
        QTest::newRow("http_proxy") << http << QStringList{QStringLiteral("http_proxy=http://p.example:3128")}
                                    << QStringLiteral("http p.example:3128 ");
        QTest::newRow("upper case, no scheme, default port")
            << http << QStringList{QStringLiteral("HTTP_PROXY=p.example")} << QStringLiteral("http p.example:8080 ");
        QTest::newRow("https asks https_proxy")
            << https << QStringList{QStringLiteral("http_proxy=http://a:1"), QStringLiteral("https_proxy=http://b:2")}
            << QStringLiteral("http b:2 ");
        QTest::newRow("https without https_proxy falls to all_proxy")
            << https << QStringList{QStringLiteral("http_proxy=http://a:1"), QStringLiteral("all_proxy=socks5://s:9")}
            << QStringLiteral("socks s:9 ");
        QTest::newRow("user and password")
            << http << QStringList{QStringLiteral("http_proxy=http://me:secret@p.example:3128")}
            << QStringLiteral("http p.example:3128 me");
        QTest::newRow("no_proxy domain suffix")
            << http << QStringList{QStringLiteral("http_proxy=http://p:1"), QStringLiteral("no_proxy=localhost,.meipai.com")}
            << QStringLiteral("direct");
        QTest::newRow("no_proxy with a port")
            << http << QStringList{QStringLiteral("http_proxy=http://p:1"), QStringLiteral("NO_PROXY=meipai.com:80")}
            << QStringLiteral("direct");
        QTest::newRow("no_proxy of another host")
            << http << QStringList{QStringLiteral("http_proxy=http://p:1"), QStringLiteral("no_proxy=ipai.com")}
            << QStringLiteral("http p:1 ");
        QTest::newRow("no_proxy *") << http << QStringList{QStringLiteral("http_proxy=http://p:1"), QStringLiteral("no_proxy=*")}
                                    << QStringLiteral("direct");
        QTest::newRow("not an address") << http << QStringList{QStringLiteral("http_proxy=http://")} << QStringLiteral("none");
    }

    void proxyFromEnvironment()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, variables);
        QFETCH(QString, expected);
        QHash<QString, QString> env;
        for (const QString &v : variables)
            env.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
        const std::optional<QNetworkProxy> proxy = Os::proxyFromEnvironment(
            QNetworkProxyQuery(QUrl(address)), [&env](const char *name) { return env.value(QString::fromLatin1(name)); });
        QString got = QStringLiteral("none");
        if (proxy && proxy->type() == QNetworkProxy::NoProxy)
            got = QStringLiteral("direct");
        else if (proxy)
            got = QStringLiteral("%1 %2:%3 %4")
                      .arg(proxy->type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks") : QStringLiteral("http"),
                           proxy->hostName())
                      .arg(proxy->port())
                      .arg(proxy->user());
        QCOMPARE(got, expected);
    }

    // What batch sources and the download archive are judged by, before they are opened.
    void kindOfPath()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("list.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(Os::kindOfPath(file), Os::FileKind::Regular);
        QCOMPARE(Os::kindOfPath(dir.path()), Os::FileKind::Folder);
        QCOMPARE(Os::kindOfPath(dir.filePath(QStringLiteral("nothing"))), Os::FileKind::Missing);
        QCOMPARE(Os::kindOfPath(TestSupport::emptyDevice()), Os::FileKind::CharacterDevice);
    }
};

QTEST_GUILESS_MAIN(TestOs)
#include "test_os.moc"
