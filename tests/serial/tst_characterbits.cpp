/*
 * Checks how many bit times one character takes on the line: the start bit, the data bits, a
 * parity bit if there is one, and the stop bits.
 */
#include "CharacterBits.h"

#include <QTest>

class TestCharacterBits : public QObject {
    Q_OBJECT
private slots:
    void bits_data()
    {
        QTest::addColumn<TDataBits>("data");
        QTest::addColumn<TParityBits>("parity");
        QTest::addColumn<TStopBits>("stop");
        QTest::addColumn<double>("bits");
        QTest::newRow("8N1") << TDataBits::dbEight << TParityBits::prNone << TStopBits::sbOneStopBit << 10.0;
        QTest::newRow("7E1") << TDataBits::dbSeven << TParityBits::prEven << TStopBits::sbOneStopBit << 10.0;
        QTest::newRow("8O2") << TDataBits::dbEight << TParityBits::prOdd << TStopBits::sbTwoStopBits << 12.0;
        // The result has to be fractional here: 1 start + 5 data + 1 parity + 1.5 stop = 8.5.
        QTest::newRow("5S1.5") << TDataBits::dbFive << TParityBits::prSpace << TStopBits::sbOne5StopBits << 8.5;
    }
    void bits()
    {
        QFETCH(TDataBits, data);
        QFETCH(TParityBits, parity);
        QFETCH(TStopBits, stop);
        QFETCH(double, bits);
        QCOMPARE(CharacterBits(data, parity, stop), bits);
    }
};

QTEST_APPLESS_MAIN(TestCharacterBits)
#include "tst_characterbits.moc"
