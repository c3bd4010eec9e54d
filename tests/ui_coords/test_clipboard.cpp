// Copy and paste through the real clipboard, and clipboards no user meant to paste.
#include <QClipboard>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QUndoStack>

#include "core/clipboard_rows.h"
#include "helpers.h"
#include "utils/number_text.h"

using namespace coords_test;
using terravant::test::ScriptedDialogs;

namespace {

// Title of the warning box raised for a pasted line that does not read as coordinates; the tests
// compare it exactly.
const QString kRefusedTitle = QStringLiteral("Error de Pegado");

// The expected box text, with the refused line quoted inside it; only short lines are quoted
// whole.
QString refused_text(const QString& line) {
    return QStringLiteral("Línea '%1' no contiene coordenadas X,Y numéricas válidas.").arg(line);
}

void set_clipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

// dialogs is declared before w, so it is built before the window and destroyed after it. Each test
// gets a fresh window whose table starts with one row.
class PasteTest : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    MainWindow w;

    // Makes column 1 (X) of the given row current, then pastes through the real clipboard. A
    // negative row leaves the current cell as the window starts with it.
    void paste_at(int row, const QString& text) {
        if (row >= 0) probe(w).table()->setCurrentCell(row, 1);
        set_clipboard(text);
        probe(w).paste();
    }
};

}  // namespace

// One line pasted with row 3 current (four rows in the table).
TEST(PasteLines, EachLineFormLandsInTheCurrentRow) {
    // One clipboard line and what row 3 must hold after it. x and y are compared as texts, so each
    // case also fixes how a value is written back, e.g. "500000,5" in a TAB field comes out as
    // "500000.5".
    struct Case {
        const char* name;
        QString system;
        QString line;
        QString x;  // empty: nothing written
        QString y;
        bool refused;
        const char* id = nullptr;  // the row's ID afterwards; null: the table's number
    };
    const std::vector<Case> cases = {
        {"comma", kUtm, "500000,4000000", "500000", "4000000", false},
        {"tab", kUtm, "500000\t4000000", "500000", "4000000", false},
        {"spaces around fields", kUtm, "  500000 ,  4000000  ", "500000", "4000000", false},
        // Copied as ID, X, Y (a spreadsheet, or this table with its ID column): the ID is
        // left out, never put into X.
        {"id x y copied together", kUtm, "1\t500000\t4000000", "500000", "4000000", false},
        {"text id x y", kUtm, "P1\t500000\t4000000", "500000", "4000000", false, "P1"},
        // A Spanish-locale spreadsheet copies TAB-separated fields with decimal commas.
        {"decimal commas in tab fields", kUtm, "500000,5\t4000000,25", "500000.5", "4000000.25", false},
        {"decimal commas in semicolon fields", kUtm, "P2;500000,5;4000000,25", "500000.5", "4000000.25", false, "P2"},
        {"one value with a decimal comma", kUtm, "500000,5", "500000", "5", false},
        // Blank-separated, as a text file or a message holds numbers.
        {"one space", kUtm, "500200.5 4000000.25", "500200.5", "4000000.25", false},
        {"id and several spaces", kUtm, "7   500200.5    4000000.25", "500200.5", "4000000.25", false},
        {"spaces and decimal commas", kUtm, "500200,5 4000000,25", "500200.5", "4000000.25", false},
        // What still does not read is named, never dropped.
        {"one field", kUtm, "500000", "", "", true},
        {"four blank-separated fields", kUtm, "7 500200.5 4000000.25 2300", "", "", true},
        {"dms pair pasted in dms", kDms, "99°07'59.52\"W\t19°25'57.36\"N", "99°07'59.52\"W", "19°25'57.36\"N",
         false},
        {"exponent numbers", kUtm, "5e5,4e6", "5e5", "4e6", false},
    };
    // Each case builds its own dialogs and window, so messages and rows from one case never reach
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        MainWindow w;
        select(probe(w).cb_coord_system(), c.system);
        // Three filled rows give four, because the table keeps one empty row after the last filled
        // one; row 3 is that empty row.
        for (int r = 0; r < 3; ++r) put_row(w, r, QStringLiteral("1"), QStringLiteral("2"));
        ASSERT_EQ(probe(w).table()->rowCount(), 4);
        probe(w).table()->setCurrentCell(3, 1);
        set_clipboard(c.line);
        probe(w).paste();
        // A pasted name is the row's ID; a pasted number follows the table's numbering.
        EXPECT_EQ(cell(w, 3, 0), c.id ? QString::fromUtf8(c.id) : QStringLiteral("4"));
        // Worked: "1\t500000\t4000000" has three fields, so the numeric first one is dropped and
        // row 3 keeps the number 4, while "P1\t..." keeps P1 as its ID. "500000,5" alone splits at
        // the comma into two fields, so it reads as X 500000 and Y 5.
        EXPECT_EQ(cell(w, 3, 1), c.x);
        EXPECT_EQ(cell(w, 3, 2), c.y);
        // A refused line leaves both cells empty and raises exactly one warning, which names the
        // line.
        if (c.refused) {
            ASSERT_EQ(dialogs.messages.size(), 1);
            EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Warning);
            EXPECT_EQ(dialogs.messages[0].title, kRefusedTitle);
            EXPECT_EQ(dialogs.messages[0].text, refused_text(c.line));
        } else {
            EXPECT_TRUE(dialogs.messages.isEmpty());
        }
    }
}

TEST_F(PasteTest, LinesFillRowsDownwardsAndGrowTheTable) {
    // The blank lines ("\r\n\r\n" and "   \n") are skipped and the lone "\r" also breaks a line.
    // Three lines therefore land in rows 0 to 2, and the table grows to four rows with the last
    // one empty.
    paste_at(-1, QStringLiteral("500000,4000000\r\n\r\n   \n500100,4000000\r500100,4000100\n"));
    EXPECT_EQ(xy_texts(w), (std::vector<std::pair<QString, QString>>{
                               {"500000", "4000000"}, {"500100", "4000000"}, {"500100", "4000100"}, {"", ""}}));
    for (int r = 0; r < 4; ++r) EXPECT_EQ(cell(w, r, 0), QString::number(r + 1));
    // The appended empty row's ID cell has exactly the enabled and editable flags and no others.
    EXPECT_EQ(probe(w).table_rows()->flags(probe(w).table_rows()->index(3, 0)), Qt::ItemIsEnabled | Qt::ItemIsEditable);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// A text file of numbers between blanks: every readable line lands, the one that is
// not is named.
TEST_F(PasteTest, BlankSeparatedLinesFillRowsAndTheRestIsNamed) {
    // The third line has one field and is refused without taking a row, so the fourth line, with
    // its leading ID 3, lands in row 2.
    paste_at(-1, QStringLiteral("1 500000 2000000\n2   500100 2000000\n500100\n  3  500100.5  2000100.25  \n"));
    EXPECT_EQ(xy_texts(w), (std::vector<std::pair<QString, QString>>{
                               {"500000", "2000000"}, {"500100", "2000000"}, {"500100.5", "2000100.25"}, {"", ""}}));
    EXPECT_EQ(dialogs.titles(), QStringList({kRefusedTitle}));
    EXPECT_EQ(dialogs.messages[0].text, refused_text(QStringLiteral("500100")));
}

TEST_F(PasteTest, RefusedLineDoesNotMoveTheRowOn) {
    // "x,y" is refused and the line after it goes to row 1, directly under the first.
    paste_at(-1, QStringLiteral("500000,4000000\nx,y\n500100,4000100"));
    EXPECT_EQ(cell(w, 1, 1), QStringLiteral("500100"));
    EXPECT_EQ(dialogs.titles(), QStringList({kRefusedTitle}));
    EXPECT_EQ(dialogs.messages[0].text, refused_text(QStringLiteral("x,y")));
}

// Cell by cell, a checked polygon with too few rows would raise its dialog on every
// written cell; the paste rebuilds once.
TEST_F(PasteTest, RebuildsOnceAtTheEnd) {
    // Point and polygon are both checked. Two rows are too few for a polygon, which raises the one
    // error, while the points still draw as two ellipse items.
    probe(w).chk_punto()->setChecked(true);
    probe(w).chk_poligono()->setChecked(true);
    paste_at(0, QStringLiteral("500000,4000000\n500100,4000000\n"));
    EXPECT_EQ(dialogs.errors.size(), 1);
    int dots = 0;
    for (QGraphicsItem* item : probe(w).scene()->items()) dots += qgraphicsitem_cast<QGraphicsEllipseItem*>(item) != nullptr;
    EXPECT_EQ(dots, 2);
}

TEST_F(PasteTest, EmptyOrBlankClipboardWritesNothing) {
    // A null string and a text made only of line breaks and blanks both read as no lines.
    for (const QString& text : {QString(), QStringLiteral("\n \r\n\t\n")}) {
        paste_at(0, text);
        EXPECT_EQ(probe(w).table()->rowCount(), 1);
        EXPECT_TRUE(cell(w, 0, 1).isEmpty());
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(PasteTest, CopiedCellsPasteBackIntoAnotherRow) {
    put_row(w, 0, QStringLiteral("500000.5"), QStringLiteral("4000000"));
    put_row(w, 1, QStringLiteral("500100"), QStringLiteral("4000100.25"));
    probe(w).table()->clearSelection();
    // select_range(0, 1, 1, 2) covers rows 0 to 1 and columns 1 to 2. The copy writes the cells
    // TAB-separated and ends every row with "\n".
    probe(w).table()->select_range(0, 1, 1, 2);
    probe(w).copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("500000.5\t4000000\n500100\t4000100.25\n"));

    // The two copied lines fill rows 2 and 3, and the table grows to a fifth, empty row numbered
    // 5.
    probe(w).table()->setCurrentCell(2, 1);
    probe(w).paste();
    EXPECT_EQ(cell(w, 2, 1), QStringLiteral("500000.5"));
    EXPECT_EQ(cell(w, 3, 2), QStringLiteral("4000100.25"));
    EXPECT_EQ(cell(w, 4, 0), QStringLiteral("5"));
}

TEST_F(PasteTest, CopyTakesRangesInOrderAndLeavesTheClipboardWithoutSelection) {
    put_row(w, 0, QStringLiteral("a1"), QStringLiteral("b1"));
    put_row(w, 1, QStringLiteral("a2"), QString());
    // With nothing selected, the copy leaves the clipboard as it was.
    set_clipboard(QStringLiteral("kept"));
    probe(w).table()->clearSelection();
    probe(w).copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));

    put_row(w, 2, QString(), QString());  // an empty third row
    probe(w).table()->clearSelection();
    probe(w).table()->select_range(0, 0, 1, 2);  // ID column too
    // The two ranges are written one after the other and empty cells stay as empty fields. Row 2's
    // missing Y leaves a trailing TAB, and the third row's two empty cells become "\t".
    probe(w).table()->select_range(2, 1, 2, 2);  // empty cells
    probe(w).copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1\ta1\tb1\n2\ta2\t\n\t\n"));
}

// 10,000 refused lines: the first is shown as usual, the rest are counted in one box.
TEST_F(PasteTest, ManyRefusedLinesShowTheFirstAndACount) {
    QString text;
    // Every line has a non-numeric Y, so all 10,000 lines are refused and row 0 stays empty.
    for (int i = 0; i < 10000; ++i) text += QStringLiteral("n%1,x\n").arg(i);
    paste_at(0, text);
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages[0].text, refused_text(QStringLiteral("n0,x")));
    EXPECT_EQ(dialogs.messages[1].title, kRefusedTitle);
    EXPECT_EQ(dialogs.messages[1].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.messages[1].text,
              QStringLiteral("Otras 9999 líneas no contienen coordenadas X,Y numéricas válidas y no se pegaron."));
    EXPECT_EQ(probe(w).table()->rowCount(), 1);

    // With two refused lines, the second box uses the singular wording for the one line that is
    // not shown.
    dialogs.messages.clear();
    paste_at(0, QStringLiteral("a,b\nc,d\n"));
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages[1].text,
              QStringLiteral("Otra línea no contiene coordenadas X,Y numéricas válidas y no se pegó."));
}

TEST_F(PasteTest, LongRefusedLineIsCutInTheBox) {
    // A single refused line of 100,002 characters. The box must quote only its start and stay
    // under 400 characters.
    const QString line = QStringLiteral("x,") + QString(100000, QLatin1Char('y'));
    paste_at(0, line);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_LT(dialogs.messages[0].text.size(), 400);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("Línea 'x,yyy")));
}

TEST_F(PasteTest, HugeAndStrangeClipboardsNeitherCrashNorWriteNonNumbers) {
    QByteArray random(1 << 20, Qt::Uninitialized);
    // A fixed seed makes the 1 MiB of random bytes the same on every run.
    QRandomGenerator generator(12345);
    for (char& byte : random) byte = char(generator.bounded(256));

    QString many_fields;
    for (int line = 0; line < 50; ++line) {
        // 50 lines of 1,000 comma-ended numbers each, so every line has 1,001 fields and the last
        // one is empty.
        for (int f = 0; f < 1000; ++f) many_fields += QString::number(line * 1000 + f) + QLatin1Char(',');
        many_fields += QLatin1Char('\n');
    }
    // A lone DMS value on one line and a DMS pair on the next.
    const QString dms = QStringLiteral("19°25'57.36\"N\n99°07'59.52\"W,19°25'57.36\"N\n");
    const QString blanks(100000, QLatin1Char('\n'));

    // The random bytes are tried both as Latin-1 and as UTF-8. Every window pastes with row 0,
    // column 1 current.
    for (const QString& text : {QString::fromLatin1(random), QString::fromUtf8(random), many_fields, dms, blanks}) {
        ScriptedDialogs d;
        MainWindow fresh;
        probe(fresh).table()->setCurrentCell(0, 1);
        set_clipboard(text);
        probe(fresh).paste();
        // At most two boxes appear: one for the first refused line and one counting the rest.
        EXPECT_LE(d.messages.size(), 2);
        for (int r = 0; r < probe(fresh).table()->rowCount(); ++r) {
            const QString x = cell(fresh, r, 1);
            const QString y = cell(fresh, r, 2);
            // Only rows holding text are checked; any X or Y that was written must parse as a
            // number.
            if (x.isEmpty() && y.isEmpty()) continue;
            EXPECT_TRUE(terravant::utils::parse_number(x).has_value()) << r;
            EXPECT_TRUE(terravant::utils::parse_number(y).has_value()) << r;
        }
    }
    // Lines of 1,000 fields cannot say which two are X and Y: refused, never guessed.
    ScriptedDialogs d;
    MainWindow fresh;
    // Here no cell is made current first. All 50 lines are still refused, with one box for the
    // first line and one for the other 49.
    set_clipboard(many_fields);
    probe(fresh).paste();
    EXPECT_EQ(probe(fresh).table()->rowCount(), 1);
    EXPECT_EQ(cell(fresh, 0, 1), QString());
    EXPECT_EQ(d.messages.size(), 2);
}

TEST(ClipboardLines, SplitAtEveryKindOfLineBreak) {
    using terravant::core::split_clipboard_lines;
    // "\r\n", a lone "\r" and "\n" each end a line. Empty lines between others stay, but a final
    // break adds no empty line after it.
    EXPECT_EQ(split_clipboard_lines(QStringLiteral("a\r\nb\rc\nd")), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(split_clipboard_lines(QStringLiteral("a\n\nb\n")), QStringList({"a", "", "b"}));
    // "\r\r\n" reads as "\r" followed by "\r\n", which gives two empty lines.
    EXPECT_EQ(split_clipboard_lines(QStringLiteral("\r\r\n")), QStringList({"", ""}));
    EXPECT_TRUE(split_clipboard_lines(QString()).isEmpty());
}

// Pasted IDs that name a feature and a ring make several parcels, a ring inside another
// a hole; the summary gives each and the total, and one undo takes the paste back.
TEST_F(PasteTest, PastedFeatureIdsMakeSeveralParcels) {
    probe(w).chk_poligono()->setChecked(true);
    // Feature A has four vertices. B.1 to B.4 form B's first ring and B.2.1 to B.2.4 form ring 2
    // of B. The fields are separated by ';', TAB and ',' in turn, and all three are accepted in
    // one paste.
    paste_at(0, QStringLiteral("A.1;500000;2000000\nA.2;500100;2000000\nA.3;500100;2000100\nA.4;500000;2000100\n"
                               "B.1\t500200\t2000000\nB.2\t500300\t2000000\nB.3\t500300\t2000100\nB.4\t500200\t2000100\n"
                               "B.2.1,500240,2000040\nB.2.2,500260,2000040\nB.2.3,500260,2000060\nB.2.4,500240,2000060\n"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(cell(w, 8, 0), QStringLiteral("B.2.1"));
    ASSERT_TRUE(probe(w).shown_features().has_value());
    const auto& features = probe(w).shown_features()->get_features();
    ASSERT_EQ(features.size(), 2u);
    EXPECT_EQ(features[0].name, QStringLiteral("A"));
    EXPECT_EQ(features[1].name, QStringLiteral("B"));
    // B holds eight vertices, and its second ring starts at index 4.
    EXPECT_EQ(features[1].ring_starts, (std::vector<std::uint32_t>{4}));

    QString html;
    // The HTML dialog runs scripted: the copy button is clicked, and the clipboard is read back as
    // the markup.
    dialogs.on_exec = [&](QDialog& dialog) {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Copiar código HTML")) b->click();
        html = QGuiApplication::clipboard()->text();
        return int(QDialog::Accepted);
    };
    probe(w).trigger("HTML");
    // Worked: B's outer ring is 100 m by 100 m, or 10,000 m². Its 20 m by 20 m hole, 400 m², is
    // subtracted, giving 9,600 m² or 0.96 ha. The perimeter adds both rings: 400 + 80 = 480 m. A
    // adds another 10,000 m², so the total is 19,600 m².
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Polígono B:</b> Área 0.9600 ha (9,600.00 m²); Perímetro 480.00 m"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Área total:</b> 1.96 ha (19,600.00 m²)"))) << html.toStdString();

    // A single undo removes the whole paste, the cells and the features alike.
    probe(w).undo_stack()->undo();
    EXPECT_TRUE(cell(w, 0, 1).isEmpty());
    EXPECT_TRUE(probe(w).shown_features()->get_features().empty());
}
