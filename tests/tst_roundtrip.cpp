// Nothing typed is lost: random Unicode text (every plane, random line breaks, fixed seeds)
// comes back whole from the code page, and from the text copy a conversion writes.

#include "lib/application/application.h"
#include "lib/application/dialogs.h"
#include "lib/look/controls.h"
#include "lib/text/codepage.h"
#include "lib/textarea/memo.h"
#include "support.h"
#include "ui/Unit1.h"

#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <random>

using namespace testing;

namespace {

// A scalar value (no surrogate) drawn from all of Unicode, from the BMP, or from common text.
char32_t randomScalar(std::mt19937& rng) {
    // Four equally likely ranges: printable ASCII 0x20 to 0x7E, 0x4E00 to 0x9FFF, the BMP, or all
    // of Unicode.
    switch (rng() % 4) {
    case 0:
        return char32_t(0x20 + rng() % 0x5F);
    case 1:
        return char32_t(0x4E00 + rng() % 0x5200);
    case 2: {
        // Draws from 0x800 fewer values and shifts those at or above 0xD800 up by 0x800, so
        // surrogates never appear; 0xD800 becomes 0xE000, and 0 (NUL) can come out.
        const char32_t c = char32_t(rng() % (0x10000 - 0x800));
        return c < 0xD800 ? c : c + 0x800;
    }
    default: {
        const char32_t c = char32_t(rng() % (0x110000 - 0x800));
        return c < 0xD800 ? c : c + 0x800;
    }
    }
}

QString randomText(std::mt19937& rng, int maxLength) {
    QString text;
    // Length counts steps from 0 to maxLength inclusive, not UTF-16 units: a CRLF adds two units
    // and a scalar above 0xFFFF becomes a surrogate pair.
    const int length = int(rng() % unsigned(maxLength + 1));
    for (int i = 0; i < length; ++i) {
        // About one step in sixteen is a CRLF line break instead of a character.
        if (rng() % 16 == 0) {
            text += QStringLiteral("\r\n");
        } else {
            const char32_t c = randomScalar(rng);
            text += QString::fromUcs4(&c, 1);
        }
    }
    return text;
}

// Where two texts part, as code points around the first difference.
QString firstDifference(const QString& expected, const QString& actual) {
    // Compared as code points, so the reported index counts scalars, not UTF-16 units.
    const QList<uint> a = expected.toUcs4();
    const QList<uint> b = actual.toUcs4();
    qsizetype i = 0;
    // Stops at the first mismatch or at the end of the shorter text; for equal texts i is their
    // length.
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    auto around = [i](const QList<uint>& v) {
        QString hex;
        // Shows up to three code points before and after i, clipped to the text; for i = 10 that
        // is indices 7 to 13.
        for (qsizetype k = qMax<qsizetype>(0, i - 3); k < qMin(v.size(), i + 4); ++k)
            hex += QString::number(v[k], 16) + QLatin1Char(' ');
        return hex;
    };
    return QStringLiteral("at %1: expected %2, got %3").arg(i).arg(around(a), around(b));
}

} // namespace

class RoundTripTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;

private slots:
    void initTestCase() {
        startLikeTheProgram();
        // Every later test writes under root_, so it must exist first.
        QVERIFY(root_.isValid());
        qInfo("code page %s", codepage::name().constData());
    }

    void codePageKeepsEveryScalar() {
        // A fixed seed makes every failure repeat with the same texts.
        std::mt19937 rng(20240611);
        for (int i = 0; i < 400; ++i) {
            const QString text = randomText(rng, 600);
            const QByteArray bytes = codepage::encode(text);
            const QString back = codepage::decode(bytes);
            QVERIFY2(back == text, qPrintable(firstDifference(text, back)));
            // The reported byte length must match what encode actually produced.
            QCOMPARE(codepage::byteLength(text), bytes.size());
        }
    }

    // Characters whose GB18030 bytes changed in the code page's 2022 edition.
    void gb18030Bytes_data() {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("vertical comma, private use") << 0xE78Du << QByteArray("\x84\x31\x82\x36");
        QTest::newRow("vertical comma") << 0xFE10u << QByteArray("\xA6\xD9");
        QTest::newRow("ideograph, private use") << 0xE81Eu << QByteArray("\x82\x35\x90\x37");
        QTest::newRow("private use with two bytes") << 0xE816u << QByteArray("\xFE\x51");
        QTest::newRow("Extension B") << 0x20087u << QByteArray("\x95\x32\x90\x31");
    }

    void gb18030Bytes() {
        if (codepage::name() != "GB18030")
            QSKIP("needs the GB18030 code page (LC_ALL=zh_CN.GBK)");
        QFETCH(uint, code);
        QFETCH(QByteArray, bytes);
        const char32_t c = code;
        // The neighbouring ASCII letters show that the multi-byte sequence neither swallows nor
        // spills into its neighbours, hence the +2 in the byte length.
        const QString text = QStringLiteral("a") + QString::fromUcs4(&c, 1) + QStringLiteral("b");
        QCOMPARE(codepage::encode(text), "a" + bytes + "b");
        QCOMPARE(codepage::byteLength(text), bytes.size() + 2);
        QCOMPARE(codepage::decode("a" + bytes + "b"), text);
    }

    void textCopyKeepsTheText() {
        const QString pic = root_.filePath(QStringLiteral("Pic/"));
        QString message;
        // Records each message box's text, so after a click message holds the last box shown.
        SetMessageBoxHook([&](QMessageBox& box) {
            message = box.text();
            return true;
        });
        const std::unique_ptr<TForm1> window = openMainWindow(root_.path() + QLatin1Char('/'));
        QVERIFY(window);
        TForm1& form = *window;
        std::mt19937 rng(7);
        for (int i = 0; i < 40; ++i) {
            form.Memo1->SetText(randomText(rng, 1500));
            const QString before = form.Memo1->Text();
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
            QVERIFY2(message.startsWith(QLatin1String("Picture has been saved")),
                     qPrintable(message));
            // The conversion appends a footer to the text area's own text.
            QCOMPARE(form.Memo1->Text(), withFooter(before));
            const QStringList files = filesIn(pic);
            QCOMPARE(files.size(), 2);
            // The second listed file is read as the text copy and decoded back through the code
            // page.
            const QString copy = codepage::decode(readFile(pic + files.at(1)));
            // The copy must equal the text area as it is after the footer was added.
            QVERIFY2(copy == form.Memo1->Text(),
                     qPrintable(firstDifference(form.Memo1->Text(), copy)));
            // Emptying Pic lets the next round find exactly its own two files again.
            QVERIFY(QDir(pic).removeRecursively() && QDir().mkpath(pic));
        }
        // Clears the hook so it outlives neither this test nor its captured message.
        SetMessageBoxHook({});
    }
};

QTEST_MAIN(RoundTripTest)
#include "tst_roundtrip.moc"
