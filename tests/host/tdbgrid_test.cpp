// The data-bound grid driven offscreen over real in-memory tables.
#include "consiste_grid.h"
#include "errorservice.h"
#include "gridcanvas.h"
#include "hostevents.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "testui.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using platform::TClientDataSet;
using platform::TDataSetState;
using platform::TDataSource;
using platform::TFieldType;

namespace {
// Drives the grid over small in-memory tables and checks the link between them from both ends:
// model contents, current row, editing, events and painted pixels. The fixture builds table,
// source and grid in that order before each test and releases them in reverse, because each refers
// to the one before. Painting is tested by grabbing the grid into an image and sampling cells.
// Table record numbers count from 1 and grid rows from 0, so the tests convert between them by
// one.
const QColor kMaroon(128, 0, 0);
const QColor kOlive(128, 128, 0);
const QColor kTick(0, 200, 0);

// The bounds are inclusive because QRect's right() and bottom() are the last pixels inside it; a
// width of 10 from left 0 ends at 9. An empty rectangle counts zero.
int CountPixels(const QImage& image, const QRect& rect, const std::function<bool(QColor)>& test)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            n += test(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return n;
}

//! The cell's rectangle in the coordinates of the grid's grab().
QRect CellInGrab(const TDBGrid& grid, int row, int column)
{
    // visualRect counts from the viewport, while a grab also holds the titles and the frame.
    // Without the shift a sample would land in the wrong row.
    const QRect r = grid.visualRect(grid.model().index(row, column));
    return r.translated(grid.viewport()->mapTo(&grid, QPoint(0, 0)));
}
} // namespace

class TDBGridTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_ds = std::make_unique<TClientDataSet>("cdsPessoa");
        m_dts = std::make_unique<TDataSource>("dtsPessoa");
        FillPeople(*m_ds, SamplePeople());
        m_dts->SetDataSet(m_ds.get());
        m_grid = std::make_unique<TDBGrid>();
        m_grid->setObjectName("dbgPessoa");
        m_grid->SetDataSource(m_dts.get());
        m_grid->resize(500, 240);
        m_grid->show();
        // Several tests grab the grid or use cell rectangles, so each starts only once the window
        // is on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    }
    void cleanup()
    {
        // The grid goes first, then the source, then the table, so nothing is left pointing to an
        // object already gone.
        m_grid.reset();
        m_dts.reset();
        m_ds.reset();
    }

    void modelPassesTester()
    {
        // The tester stays attached through the whole test and checks the model's signals against
        // its contents. Closing, refilling, editing, appending and deleting each have to announce
        // their changes properly, not just end with the right count.
        QAbstractItemModelTester tester(&m_grid->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(m_grid->model().rowCount(), 6);
        QCOMPARE(m_grid->model().columnCount(), 4);
        m_ds->Close();
        QCOMPARE(m_grid->model().rowCount(), 0);
        FillPeopleAgain();
        QCOMPARE(m_grid->model().rowCount(), 6);
        m_ds->Edit();
        m_ds->FieldByName("NOME").SetAsString("ANA PAULA");
        m_ds->Post();
        m_ds->Append();
        m_ds->FieldByName("CODIGO").SetAsString("007");
        m_ds->Post();
        QCOMPARE(m_grid->model().rowCount(), 7);
        // The appended row is still current after Post, so this removes it and the count goes from
        // 7 back to 6.
        m_ds->Delete();
        QCOMPARE(m_grid->model().rowCount(), 6);
    }

    void defaultColumnsFollowFields()
    {
        QCOMPARE(int(m_grid->Columns().size()), 4);
        QCOMPARE(m_grid->Columns()[1]->Title(), QString("Nome"));
        QCOMPARE(m_grid->model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString("Código"));
        QCOMPARE(m_grid->model().data(m_grid->model().index(2, 2), Qt::DisplayRole).toString(),
                 QString("1.234,50"));
        QVERIFY(m_grid->Columns()[2]->Alignment() & Qt::AlignRight);
        // The lookup ignores case, so "valor" finds column 2, and an unknown field gives -1.
        QCOMPARE(Consiste::IndiceCol(*m_grid, "valor"), 2);
        QCOMPARE(Consiste::IndiceCol(*m_grid, "NAO_EXISTE"), -1);
    }

    void rebindingReplacesDefaultColumns()
    {
        TClientDataSet other("cdsOutra");
        other.AddField("SIGLA", TFieldType::String, 2);
        other.CreateDataSet();
        other.Append();
        other.FieldByName("SIGLA").SetAsString("SP");
        other.Post();
        TDataSource dtsOther("dtsOutra");
        dtsOther.SetDataSet(&other);
        m_grid->SetDataSource(&dtsOther);
        QCOMPARE(m_grid->model().rowCount(), 1);
        // Default columns belong to the bound table: four fields give way to one, and all four
        // come back with the first source.
        QCOMPARE(int(m_grid->Columns().size()), 1);
        QCOMPARE(m_grid->model().data(m_grid->model().index(0, 0), Qt::DisplayRole).toString(),
                 QString("SP"));
        // Going back also takes the grid off dtsOther, which is destroyed at the end of this test
        // while the grid lives on.
        m_grid->SetDataSource(m_dts.get());
        QCOMPARE(int(m_grid->Columns().size()), 4);
        QCOMPARE(m_grid->model().rowCount(), 6);
    }

    void ownColumnsKeepTheirSettings()
    {
        TDBGrid grid;
        TColumn& nome = grid.AddColumn("NOME");
        nome.SetWidth(124);
        TColumn& valor = grid.AddColumn("VALOR");
        valor.SetTitle("Preço");
        valor.SetTitleAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid.SetDataSource(m_dts.get());
        // Columns added by hand limit the grid to themselves; the table's other two fields get
        // none.
        QCOMPARE(int(grid.Columns().size()), 2);
        QCOMPARE(grid.columnWidth(0), 124);
        QCOMPARE(grid.model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString("Preço"));
        QVERIFY(grid.model()
                    .headerData(1, Qt::Horizontal, Qt::TextAlignmentRole)
                    .value<Qt::Alignment>() &
                Qt::AlignRight);
        // Hiding happens through the column object after binding, and the view must follow at
        // once.
        valor.SetVisible(false);
        QVERIFY(grid.isColumnHidden(1));
        QVERIFY(grid.columnWidth(1) == 0 || grid.isColumnHidden(1));
    }

    void gridFollowsTable_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("expectedRecNo");
        QTest::newRow("last") << "last" << 6;
        QTest::newRow("first after last") << "first" << 1;
        QTest::newRow("locate MARIA") << "locate" << 4;
        QTest::newRow("recno 3") << "recno" << 3;
        QTest::newRow("next twice") << "next" << 3;
    }
    void gridFollowsTable()
    {
        QFETCH(QString, operation);
        QFETCH(int, expectedRecNo);
        // Row 2 is not the expected result of any case, so an operation that does nothing cannot
        // pass.
        m_ds->SetRecNo(2);
        if (operation == "last") {
            m_ds->Last();
        } else if (operation == "first") {
            // Going to the end first makes First a real move back over the table.
            m_ds->Last();
            m_ds->First();
        } else if (operation == "locate") {
            QVERIFY(m_ds->Locate("NOME", {platform::TVariant(std::string("MARIA"))}));
        } else if (operation == "recno") {
            m_ds->SetRecNo(3);
        } else {
            m_ds->First();
            m_ds->Next();
            m_ds->Next();
        }
        QCOMPARE(m_ds->RecNo(), expectedRecNo);
        // The grid's row is one less than the record number: MARIA is record 4 and row 3.
        QCOMPARE(m_grid->currentIndex().row(), expectedRecNo - 1);
        // Being current is not enough; the grid must also have scrolled the cell into view.
        QVERIFY(m_grid->viewport()->rect().intersects(m_grid->visualRect(m_grid->currentIndex())));
    }

    void tableFollowsGrid()
    {
        m_grid->setFocus();
        QTest::keyClick(m_grid.get(), Qt::Key_Down);
        QCOMPARE(m_ds->RecNo(), 2);
        QTest::keyClick(m_grid.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(m_ds->RecNo(), 6);
        // Row 2, column 1 is the third record's NOME, so one click has to move both the table's
        // record and the selected column.
        const QRect cell = m_grid->visualRect(m_grid->model().index(2, 1));
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(m_ds->RecNo(), 3);
        QCOMPARE(m_grid->SelectedIndex(), 1);
        QCOMPARE(QString::fromStdString(m_grid->SelectedField()->FieldName()), QString("NOME"));
    }

    void drawEventSeesColumnStateAndRow()
    {
        // Each call is copied into this record because the checks run only after painting is over.
        struct Call
        {
            int row;
            int dataCol;
            std::string field;
            std::string code;
            bool selected;
        };
        std::vector<Call> calls;
        m_ds->SetRecNo(2);
        m_grid->SetSelectedIndex(1);
        m_grid->OnDrawColumnCell = [&](TDBGrid& grid, QPainter&, QRect rect, int dataCol,
                                       TColumn& column, TGridDrawState state) {
            // The event carries no row number, so it is recovered from the middle of the cell's
            // rectangle.
            const int row = grid.rowAt(rect.center().y());
            calls.push_back({row, dataCol, column.FieldName(),
                             m_ds->FieldByName("CODIGO").AsString(),
                             state.testFlag(TGridDrawStateFlag::gdSelected)});
        };
        // grab() paints before it returns, so the list of calls is complete on the next line.
        m_grid->grab();
        QVERIFY(!calls.empty());
        for (const Call& c : calls) {
            QCOMPARE(c.field, m_grid->Columns()[size_t(c.dataCol)]->FieldName());
            // The handler reads the row being drawn, not the table's current row.
            QCOMPARE(c.code, SamplePeople()[size_t(c.row)].code);
            // Only one cell may report the selected state: record 2 is row 1, and column 1 was
            // selected above.
            QCOMPARE(c.selected, c.row == 1 && c.dataCol == 1);
        }
        // Showing each row's values to the handler must not leave the table on another record.
        QCOMPARE(m_ds->RecNo(), 2);
    }

    void drawEventEffectsAreVisible()
    {
        // Part of the agreement rows in bold, the value of row 3 in maroon, everything else as
        // the grid drew it.
        m_ds->SetRecNo(6);
        m_grid->OnDrawColumnCell = [&](TDBGrid&, QPainter& canvas, QRect rect, int, TColumn& column,
                                       TGridDrawState) {
            // The fill wipes what was there before, so the text is drawn once and not over another
            // copy.
            GridCanvas::FillRect(canvas, rect);
            if (column.FieldName() == "VALOR" && m_ds->FieldByName("CODIGO").AsString() == "003") {
                GridCanvas::SetFontColor(canvas, kMaroon);
            }
            // Both styles are set explicitly, so a bold row is followed by plain ones whatever the
            // painter held before.
            GridCanvas::SetFontStyle(canvas, m_ds->FieldByName("ACORDO").AsString() == "S"
                                                 ? GridCanvas::TFontStyle::fsBold
                                                 : GridCanvas::TFontStyles());
            GridCanvas::TextRect(canvas, rect, rect.left() + 3, rect.top() + 3,
                                 QString::fromStdString(column.Field()->EditText()));
        };
        const QImage image = m_grid->grab().toImage();
        // The limits are wide because smoothed text edges blend maroon with the background.
        auto isMaroon = [](QColor c) { return c.red() > 90 && c.green() < 40 && c.blue() < 40; };
        QVERIFY(CountPixels(image, CellInGrab(*m_grid, 2, 2), isMaroon) > 5);
        QCOMPARE(CountPixels(image, CellInGrab(*m_grid, 0, 2), isMaroon), 0);
        // Same row, next column: the font colour set for one cell must not carry over to another.
        QCOMPARE(CountPixels(image, CellInGrab(*m_grid, 2, 1), isMaroon), 0);

        // Same text, bold and plain: bold covers more pixels.
        m_ds->SetRecNo(5);
        m_ds->Edit();
        // Row 5 now holds the same name as row 2, so any difference in ink comes from the bold
        // style alone.
        m_ds->FieldByName("NOME").SetAsString("BRUNO");
        m_ds->Post();
        // Moving to row 6 keeps the current row's marking off both rows being compared.
        m_ds->SetRecNo(6);
        const QImage again = m_grid->grab().toImage();
        auto isInk = [](QColor c) { return c.lightness() < 100; };
        const int bold = CountPixels(again, CellInGrab(*m_grid, 1, 1), isInk);
        const int plain = CountPixels(again, CellInGrab(*m_grid, 4, 1), isInk);
        QVERIFY2(bold > plain, qPrintable(QString("bold %1, plain %2").arg(bold).arg(plain)));
    }

    void pictureIsDrawnCentredWithTransparency()
    {
        QPixmap tick(16, 16);
        tick.fill(kOlive);
        {
            // The painter lives in its own block so that it is finished before the pixmap is used.
            // The result is an 8 by 8 green square inside a 16 by 16 olive field.
            QPainter p(&tick);
            p.fillRect(QRect(4, 4, 8, 8), kTick);
        }
        // A width of 60 leaves room around the 16-pixel picture to sample the background in the
        // corner.
        m_grid->Columns()[3]->SetWidth(60);
        m_grid->OnDrawColumnCell = [&](TDBGrid& grid, QPainter& canvas, QRect rect, int,
                                       TColumn& column, TGridDrawState) {
            if (column.FieldName() == "ACORDO") {
                // The picture is requested before the fill and the text, yet the checks below
                // expect it to be visible, so it has to outlast both. Olive is passed as the
                // colour to leave out.
                Consiste::InsereImagem(grid, canvas, rect, tick, kOlive);
            }
            GridCanvas::FillRect(canvas, rect);
            GridCanvas::TextRect(canvas, rect, rect.left() + 3, rect.top() + 3,
                                 QString::fromStdString(column.Field()->DisplayText()));
        };
        const QColor infoBk(255, 255, 225);
        m_grid->SetColor(infoBk);
        m_ds->SetRecNo(6);
        const QImage image = m_grid->grab().toImage();
        const QRect cell = CellInGrab(*m_grid, 0, 3);
        // The fill of the handler and the picture's transparent parts show the grid's colour.
        QCOMPARE(image.pixelColor(cell.topLeft() + QPoint(2, 2)), infoBk);
        auto isTick = [](QColor c) { return c.green() > 150 && c.red() < 60 && c.blue() < 60; };
        auto isOlive = [](QColor c) { return c == kOlive; };
        QVERIFY(isTick(image.pixelColor(cell.center())));
        // Not one olive pixel may remain; 813's sample alone would pass with an opaque picture.
        QCOMPARE(CountPixels(image, cell, isOlive), 0);
        QCOMPARE(CountPixels(image, CellInGrab(*m_grid, 0, 1), isTick), 0);
    }

    void editingIsConfinedToSelectedColumn_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("selectedField");
        QTest::addColumn<bool>("columnReadOnly");
        QTest::addColumn<bool>("editorOpens");
        QTest::newRow("editing off") << false << "NOME" << false << false;
        QTest::newRow("editing on, selected column") << true << "NOME" << false << true;
        QTest::newRow("editing on, read-only column") << true << "NOME" << true << false;
        QTest::newRow("editing on, float column") << true << "VALOR" << false << true;
    }
    void editingIsConfinedToSelectedColumn()
    {
        QFETCH(bool, editing);
        QFETCH(QString, selectedField);
        QFETCH(bool, columnReadOnly);
        QFETCH(bool, editorOpens);
        m_grid->SetOption(TDBGridOption::dgEditing, editing);
        const std::string field = selectedField.toStdString();
        m_grid->ColumnByField(field)->SetReadOnly(columnReadOnly);
        m_ds->SetRecNo(2);
        // Only the selected column can be edited, so the selection has to be on the tested field
        // before the key is sent.
        m_grid->SetSelectedIndex(Consiste::IndiceCol(*m_grid, field));
        m_grid->setFocus();

        QTest::keyClick(m_grid.get(), Qt::Key_F2);
        // The editor is found by its object name. It may be missing altogether when editing is
        // refused, hence the null test in the comparison.
        auto* editor = m_grid->findChild<QLineEdit*>("edtInplace");
        QCOMPARE(editor != nullptr && editor->isVisible(), editorOpens);
        // Another column's cell never gets an editor, whatever the options.
        const int other = (m_grid->SelectedIndex() + 1) % 4;
        QVERIFY(!(m_grid->model().flags(m_grid->model().index(1, other)) & Qt::ItemIsEditable));
        if (!editorOpens) {
            // Typing is a second way to open an editor, so it must be refused as well and leave
            // the table in Browse.
            QTest::keyClicks(m_grid.get(), "Z");
            QCOMPARE(m_ds->State(), TDataSetState::Browse);
            QCOMPARE(m_ds->FieldByName("NOME").AsString(), std::string("BRUNO"));
            return;
        }
        editor->setText(field == "NOME" ? "BRUNA" : "99,5");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the view commits an editor's data queued
        // Closing the editor writes the field but does not post, so the table is still in Edit
        // here.
        QCOMPARE(m_ds->State(), TDataSetState::Edit);
        if (field == "NOME") {
            QCOMPARE(m_ds->FieldByName("NOME").AsString(), std::string("BRUNA"));
        } else {
            QCOMPARE(m_ds->FieldByName("VALOR").AsFloat(), 99.5);
        }
        // Moving to another row posts the edit.
        QTest::keyClick(m_grid.get(), Qt::Key_Down);
        // Leaving the row posts the pending edit and still completes the move from record 2 to 3.
        QCOMPARE(m_ds->State(), TDataSetState::Browse);
        QCOMPARE(m_ds->RecNo(), 3);
    }

    void refusedTextShowsConversionMessage()
    {
        AnsweringUi ui;
        m_grid->SetOption(TDBGridOption::dgEditing, true);
        m_ds->SetRecNo(1);
        // Column 2 is VALOR, a float, so "abc" cannot be converted.
        m_grid->SetSelectedIndex(2);
        m_grid->setFocus();
        QTest::keyClick(m_grid.get(), Qt::Key_F2);
        auto* editor = m_grid->findChild<QLineEdit*>("edtInplace");
        QVERIFY(editor);
        editor->setText("abc");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY2(ui.messages[0].contains("abc"), qPrintable(ui.messages[0]));
        QCOMPARE(ui.kinds[0], TUiService::MessageKind::Error);
        // Cancel drops whatever edit the attempt started, and the original 10.5 must still be
        // there.
        m_ds->Cancel();
        QCOMPARE(m_ds->FieldByName("VALOR").AsFloat(), 10.5);
    }

    void editingOptionSwitchesAtRunTime()
    {
        m_grid->SetOption(TDBGridOption::dgEditing, true);
        m_ds->SetRecNo(1);
        // FocusField selects the column and, with editing on, also opens the editor on its current
        // text.
        m_grid->FocusField("NOME");
        auto* editor = m_grid->findChild<QLineEdit*>("edtInplace");
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->text(), QString("ANA"));
        // Switching the option off has to close an editor that is already open, not only prevent
        // new ones.
        m_grid->SetOption(TDBGridOption::dgEditing, false);
        QVERIFY(!m_grid->IsEditing());
    }

    void focusFailureEndsTheCallersAction()
    {
        // The grid inside a screen, entered by program from another handler (as an edit action
        // does): a failing enter handler ends that handler at once.
        AnsweringUi ui;
        QWidget screen;
        auto* edit = new QLineEdit(&screen);
        auto* grid = new TDBGrid(&screen);
        grid->SetDataSource(m_dts.get());
        auto* layout = new QVBoxLayout(&screen);
        layout->addWidget(edit);
        layout->addWidget(grid);
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        edit->setFocus();
        // Focus must first rest on the other widget, otherwise the grid would already be entered
        // and its enter handler would not run.
        QTRY_VERIFY(edit->hasFocus());
        HostEvents::onEnter(grid, [] { MensErro("Região deve ser informada."); });
        bool after = false;
        // The lambda stands for a screen's own handler. The failure raised on entering the grid
        // leaves FocusField, skips the next statement and ends up as a single message once fire
        // returns.
        HostEvents::fire([&] {
            grid->FocusField("NOME");
            after = true;
        });
        QVERIFY(!after);
        QCOMPARE(ui.messages, QStringList{"Região deve ser informada."});
        // This grid is deleted with the screen, while the source stays with the fixture, so the
        // link is cut first.
        grid->SetDataSource(nullptr);
    }

    void keyEventsReachTheScreen()
    {
        QList<int> downs;
        QString typed;
        m_grid->OnKeyDown = [&](TDBGrid&, int key, Qt::KeyboardModifiers) { downs << key; };
        // The handler gets the key by reference, so it can change or suppress it before the grid
        // acts on it.
        m_grid->OnKeyPress = [&](TDBGrid&, QChar& key) {
            typed += key;
            if (key == 'x') {
                key = QChar(); // swallowed: with editing on it would otherwise open the editor
            }
        };
        m_grid->SetOption(TDBGridOption::dgEditing, true);
        int colExits = 0;
        m_grid->OnColExit = [&](TDBGrid&) { ++colExits; };
        int dblClicks = 0;
        m_grid->OnDblClick = [&](TDBGrid&) { ++dblClicks; };
        m_grid->setFocus();
        m_grid->SetSelectedIndex(0);
        QTest::keyClick(m_grid.get(), 'x');
        QVERIFY(!m_grid->IsEditing());
        // The swallowed key must neither open an editor nor reach the field of the selected
        // column.
        QCOMPARE(m_ds->FieldByName("CODIGO").AsString(), std::string("001"));
        m_grid->SetOption(TDBGridOption::dgEditing, false);
        QTest::keyClick(m_grid.get(), Qt::Key_Right);
        // One step from column 0 to column 1 is one exit; counting starts when the handler is
        // attached.
        QCOMPARE(colExits, 1);
        QCOMPARE(m_grid->SelectedIndex(), 1);
        QTest::keyClick(m_grid.get(), Qt::Key_Space, Qt::ShiftModifier);
        QVERIFY(downs.contains(Qt::Key_Space));
        QVERIFY(typed.startsWith("x"));
        QTest::mouseDClick(m_grid->viewport(), Qt::LeftButton, {},
                           m_grid->visualRect(m_grid->model().index(0, 0)).center());
        QCOMPARE(dblClicks, 1);
    }

    void currentRowIsMarkedAndItsCellStronger_data()
    {
        QTest::addColumn<bool>("rowSelect");
        QTest::addColumn<bool>("drawEvent");
        QTest::newRow("cell select") << false << false;
        QTest::newRow("row select") << true << false;
        QTest::newRow("cell select, screen's draw event") << false << true;
        QTest::newRow("row select, screen's draw event") << true << true;
    }
    void currentRowIsMarkedAndItsCellStronger()
    {
        QFETCH(bool, rowSelect);
        QFETCH(bool, drawEvent);
        m_grid->SetOption(TDBGridOption::dgRowSelect, rowSelect);
        // The grid never gets the focus in this test, so the selection has to be drawn without it.
        m_grid->SetOption(TDBGridOption::dgAlwaysShowSelection, true);
        if (drawEvent) {
            // What the consultation screen does: fill with the canvas's brush, write the text.
            m_grid->OnDrawColumnCell = [](TDBGrid&, QPainter& canvas, QRect rect, int,
                                          TColumn& column, TGridDrawState) {
                GridCanvas::FillRect(canvas, rect);
                GridCanvas::TextRect(canvas, rect, rect.left() + 3, rect.top() + 3,
                                     QString::fromStdString(column.Field()->DisplayText()));
            };
        }
        // Wide columns leave empty space to the right of the text, where the colours are sampled.
        for (int i = 0; i < 4; ++i) {
            m_grid->Columns()[size_t(i)]->SetWidth(110);
        }
        const QColor base = m_grid->palette().color(QPalette::Active, QPalette::Base);
        const QColor highlight = m_grid->palette().color(QPalette::Active, QPalette::Highlight);
        // A point of the cell away from its text and its lines.
        auto colourAt = [&](const QImage& image, int row, int column) {
            const QRect cell = CellInGrab(*m_grid, row, column);
            // Four pixels in from the right edge avoids the grid line, and half the height avoids
            // the row's borders.
            return image.pixelColor(cell.right() - 4, cell.center().y());
        };
        // The style may shade a selected cell by a unit or two.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                   std::abs(a.blue() - b.blue()) <= 3;
        };
        for (const int recNo : {3, 4}) { // the mark moves with the row
            m_ds->SetRecNo(recNo);
            m_grid->SetSelectedIndex(1);
            const QImage image = m_grid->grab().toImage();
            const int current = recNo - 1;
            // The selected cell has the full highlight colour with row select on as well as off.
            QVERIFY2(near(colourAt(image, current, 1), highlight),
                     qPrintable(colourAt(image, current, 1).name()));
            const QColor mark = colourAt(image, current, 0);
            // The rest of the row must differ from both the plain background and the selected
            // cell, or one of the two could not be told apart.
            QVERIFY2(!near(mark, base) && !near(mark, highlight), qPrintable(mark.name()));
            // A tint of the selection colour, closer to the background, that dark text reads on.
            QVERIFY(mark.lightness() > highlight.lightness());
            // The tint is the same on both sides of the selected cell, so the mark spans the row.
            QCOMPARE(colourAt(image, current, 3), mark);
            for (const int other : {0, 2, 4, 5}) {
                // For record 3 the current row is 2 and is skipped; for record 4 it is 3, which is
                // not in the list, so all four rows are checked.
                if (other != current) {
                    QCOMPARE(colourAt(image, other, 1), base);
                    QCOMPARE(colourAt(image, other, 0), base);
                }
            }
        }
    }

    void tooltipShowsTheWholeTextOfACutCell_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("tooltip"); // empty: none
        QTest::newRow("cut name") << 0 << "ANA MARIA DE SOUZA FERREIRA";
        QTest::newRow("name that fits") << 1 << "";
    }
    void tooltipShowsTheWholeTextOfACutCell()
    {
        QFETCH(int, row);
        QFETCH(QString, tooltip);
        m_ds->SetRecNo(1);
        m_ds->Edit();
        m_ds->FieldByName("NOME").SetAsString("ANA MARIA DE SOUZA FERREIRA");
        m_ds->Post();
        // At 90 pixels the long name in row 0 is cut, while BRUNO in row 1 still fits.
        m_grid->ColumnByField("NOME")->SetWidth(90);
        // Qt shows one tooltip for the whole application, so one left from the previous data row
        // is hidden first.
        QToolTip::hideText();
        const QPoint at = m_grid->visualRect(m_grid->model().index(row, 1)).center();
        // Sending the event directly avoids waiting for the hover delay. It needs the point both
        // within the viewport and on the screen.
        QHelpEvent hover(QEvent::ToolTip, at, m_grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(m_grid->viewport(), &hover);
        if (tooltip.isEmpty()) {
            QVERIFY(!QToolTip::isVisible());
        } else {
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), tooltip);
        }
        QToolTip::hideText();
    }

    void inplaceEditorIsFramedAndShowsItsText()
    {
        m_grid->SetOption(TDBGridOption::dgEditing, true);
        m_ds->SetRecNo(2);
        m_grid->FocusField("NOME");
        auto* editor = m_grid->findChild<QLineEdit*>("edtInplace");
        QVERIFY(editor && editor->isVisible());
        const QImage image = editor->grab().toImage();
        const QColor frame = editor->palette().color(QPalette::Active, QPalette::Highlight);
        const int middle = image.height() / 2;
        // Frame pixels are sampled halfway along the left, right and top edges, away from the
        // corners.
        QCOMPARE(image.pixelColor(0, middle), frame);
        QCOMPARE(image.pixelColor(image.width() - 1, middle), frame);
        QCOMPARE(image.pixelColor(image.width() / 2, 0), frame);
        // A few pixels further in the colour must have changed, which keeps the frame thin and the
        // inside unfilled.
        QVERIFY(image.pixelColor(image.width() - 4, middle) != frame);
        // The frame leaves the text its whole height in the row.
        QVERIFY2(editor->contentsRect().height() >= editor->fontMetrics().height(),
                 qPrintable(QString::number(editor->contentsRect().height())));
    }

    void fitColumnsToContentWidensUpToTheLimit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<QString>("expect"); // "design", "content" or "limit"
        QTest::newRow("short names keep the design") << "ANA" << 400 << "design";
        QTest::newRow("long name widens") << "ANA MARIA DE SOUZA E SILVA" << 400 << "content";
        QTest::newRow("very long name stops at the limit")
            << "ANA MARIA DE SOUZA E SILVA" << 150 << "limit";
    }
    void fitColumnsToContentWidensUpToTheLimit()
    {
        QFETCH(QString, name);
        QFETCH(int, maxWidth);
        QFETCH(QString, expect);
        // The long name goes into the fifth row, so fitting has to look beyond the first row to
        // find it.
        m_ds->SetRecNo(5);
        m_ds->Edit();
        m_ds->FieldByName("NOME").SetAsString(name.toStdString());
        m_ds->Post();
        TColumn& nome = *m_grid->ColumnByField("NOME");
        nome.SetWidth(100);
        m_grid->FitColumnsToContent(maxWidth);
        // Measured with the grid's own font, so the expected width follows whatever font the test
        // runs with.
        const int text = m_grid->fontMetrics().horizontalAdvance(name);
        if (expect == "design") {
            QCOMPARE(m_grid->columnWidth(1), 100);
        } else if (expect == "content") {
            // The column must be wider than the bare text to leave room for the cell's margins,
            // yet stay under the limit of 400.
            QVERIFY(m_grid->columnWidth(1) > text && m_grid->columnWidth(1) < maxWidth);
        } else {
            // The same name with a limit of 150 stops exactly there, even though the text needs
            // more.
            QCOMPARE(m_grid->columnWidth(1), maxWidth);
        }
        // The column object and the view must agree on the new width, as later code may read
        // either.
        QCOMPARE(nome.Width(), m_grid->columnWidth(1));
    }

private:
    // Reopens the closed table and refills it. The field definitions are still there after Close,
    // so none are added, and only code and name are set because the caller checks row counts
    // alone.
    void FillPeopleAgain()
    {
        m_ds->CreateDataSet();
        for (const PersonRow& r : SamplePeople()) {
            m_ds->Append();
            m_ds->FieldByName("CODIGO").SetAsString(r.code);
            m_ds->FieldByName("NOME").SetAsString(r.name);
            m_ds->Post();
        }
    }

    // The order of declaration matters: members are destroyed from the last to the first, so even
    // without cleanup the grid would go before its source and the source before its table.
    std::unique_ptr<TClientDataSet> m_ds;
    std::unique_ptr<TDataSource> m_dts;
    std::unique_ptr<TDBGrid> m_grid;
};

// Supplies main() with an application object and runs the private slots, with init and cleanup
// around each test and each data row. The generated file included below is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TDBGridTest)
#include "tdbgrid_test.moc"
