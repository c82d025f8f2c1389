/*
 * Checks the history of sent texts by replaying short scripts of sends and arrow keys and
 * comparing what the edit box would show after each key. The rows of browse_data() feed browse(),
 * which starts each row with an empty history, runs its script through run() and then compares the
 * stored entries as well. The limit on the number of entries has its own test.
 */
#include "SendHistory.h"

#include <QTest>

// Runs a script against a history: "+text" sends text, "^" presses Up with
// "typing" in the edit box, "v" presses Down. Each key gives what the edit
// box then shows, or "-" when the key changes nothing.
static QStringList run(SendHistory &h, const QStringList &script)
{
    QStringList shown;
    for (const QString &op : script) {
        // Fresh for each key, so a text shown earlier cannot pass for the answer to this one.
        QString text;
        if (op.startsWith(QLatin1Char('+')))
            h.Add(op.mid(1));
        else if (op == QLatin1String("^"))
            shown << (h.Older(QStringLiteral("typing"), text) ? text : QStringLiteral("-"));
        else
            shown << (h.Newer(text) ? text : QStringLiteral("-"));
    }
    return shown;
}

class TestSendHistory : public QObject {
    Q_OBJECT
private slots:
    void browse_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("empty") << QStringList{"^", "v"} << QStringList{"-", "-"} << QStringList{};
        // With a and b sent, three Ups give b, a and nothing; three Downs give b, the unsent text
        // and nothing.
        QTest::newRow("up to oldest, down to what was typed")
            << QStringList{"+a", "+b", "^", "^", "^", "v", "v", "v"}
            << QStringList{"b", "a", "-", "b", "typing", "-"} << QStringList{"a", "b"};
        QTest::newRow("repeat in a row kept once, not a repeat later")
            << QStringList{"+a", "+a", "+b", "+a", "^", "^", "^", "^"}
            << QStringList{"a", "b", "a", "-"} << QStringList{"a", "b", "a"};
        QTest::newRow("empty text not kept") << QStringList{"+", "+a", "+", "^", "^"}
                                             << QStringList{"a", "-"} << QStringList{"a"};
        // After the send of c, Down has nothing newer to show and Up starts again from c, not from
        // a.
        QTest::newRow("a send ends browsing")
            << QStringList{"+a", "+b", "^", "^", "+c", "v", "^"}
            << QStringList{"b", "a", "-", "c"} << QStringList{"a", "b", "c"};
    }
    void browse()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, entries);
        SendHistory h;
        QCOMPARE(run(h, script), shown);
        QCOMPARE(h.Entries(), entries);
    }

    void keepsTheNewestFifty()
    {
        SendHistory h;
        for (int i = 0; i < 60; ++i)
            h.Add(QString::number(i));
        QCOMPARE(h.Entries().size(), SendHistory::Limit);
        QCOMPARE(h.Entries().first(), QStringLiteral("10"));
        QCOMPARE(h.Entries().last(), QStringLiteral("59"));
        QString text;
        int ups = 0;
        // Ends only because Older returns false at the oldest entry; that last call must also
        // leave text as it was, since it is compared with "10" below.
        while (h.Older({}, text))
            ++ups;
        QCOMPARE(ups, SendHistory::Limit);
        QCOMPARE(text, QStringLiteral("10"));
    }
};

QTEST_GUILESS_MAIN(TestSendHistory)
#include "tst_sendhistory.moc"
