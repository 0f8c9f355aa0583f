// The Find Files window (see findwin.h).
#include "fileops/ui/findwin.h"
#include "fileops/ui/drivesel.h"

#include "fileops/dupes.h"
#include "fileops/opshelpers.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/fsposix.h"
#include "shared/filesys.h"
#include "shared/historylist.h"
#include "shared/matchtpl.h"
#include "shared/numdate.h"
#include "shared/progpath.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <ctime>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Rows of the result list; the last row of each group of duplicates gets a
// dotted line along its bottom.
constexpr int kGroupEndRole = Qt::UserRole + 1;

// Draws a result row as usual and then, for rows whose kGroupEndRole data is true, adds the
// separator. Rows without that data yield an invalid variant, which reads as false, so plain
// search results get no line.
class ResultRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // The base class goes first, because it fills the row's background and selection and would
        // paint over a line drawn earlier.
        QStyledItemDelegate::paint(p, option, index);
        if (!index.data(kGroupEndRole).toBool())
            return;
        // The painter is shared by the rows of the view, so the dotted pen has to be undone before
        // the next row is drawn.
        p->save();
        p->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
        const QRect r = option.rect;
        p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p->restore();
    }
};

} // namespace

namespace {

// Q and S convert between the program's byte strings and Qt text; both directions treat the bytes
// as UTF-8.
QString Q(const std::string &s) {
    return QString::fromStdString(s);
}
std::string S(const QString &s) {
    return s.toStdString();
}

// Builds an editable combo box filled from one history section of the main ini file. The section
// name travels with the widget as a property, so SaveHistory needs nothing but the box to write
// back to the same place.
QComboBox *HistoryCombo(const char *section) {
    auto *box = new QComboBox;
    box->setEditable(true);
    // Pressing Enter must not add the typed text to the list; entries are recorded through
    // SaveHistory when a search starts.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->lineEdit()->setMaxLength(255);
    for (const std::string &e : ReadHistoryList(section, MainIniPath))
        box->addItem(Q(e));
    box->setProperty("qvHistory", section);
    return box;
}

// Rebuilds the list from the box's items, lets AddToHistory merge in the current text, and writes
// it to the section remembered in "qvHistory". The box must therefore come from HistoryCombo.
void SaveHistory(QComboBox *box) {
    std::vector<std::string> list;
    for (int i = 0; i < box->count(); ++i)
        list.push_back(S(box->itemText(i)));
    AddToHistory(list, S(box->currentText()));
    WriteHistoryList(box->property("qvHistory").toString().toStdString(), MainIniPath, list);
}

} // namespace

// Builds the three pages, the result area and the signal connections. The handlers use many of the
// widgets, so the calls that set the starting state stand at the very end, when every control
// exists.
TFindFile::TFindFile(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setWindowTitle("Find Files");
    Pages = new QTabWidget;

    auto *general = new QWidget;
    auto *g = new QGridLayout(general);
    SearchName = HistoryCombo("SearchName");
    SearchIn = HistoryCombo("SearchIn");
    TextToFind = HistoryCombo("SearchText");
    auto *nameLabel = new QLabel("Search &for:");
    nameLabel->setBuddy(SearchName);
    auto *inLabel = new QLabel("Search &in:");
    inLabel->setBuddy(SearchIn);
    DrivesBtn = new QPushButton("&Drives");
    DrivesBtn->setAutoDefault(false);
    SearchSelected = new QCheckBox("Onl&y search in selected directories/files");
    SearchPackers = new QCheckBox("Search a&rchives (all except for UC2)");
    DoFindText = new QCheckBox("Find &text:");
    WholeWords = new QCheckBox("&Whole words only");
    CaseBox = new QCheckBox("Cas&e sensitive");
    DosBox = new QCheckBox("&ASCII charset (DOS)");
    NotContained = new QCheckBox("Find files N&OT containing the text");
    HexBox = new QCheckBox("&Hex");
    g->addWidget(nameLabel, 0, 0);
    g->addWidget(SearchName, 0, 1, 1, 2);
    g->addWidget(inLabel, 1, 0);
    g->addWidget(SearchIn, 1, 1, 1, 2);
    g->addWidget(DrivesBtn, 1, 3);
    g->addWidget(SearchSelected, 2, 1, 1, 2);
    g->addWidget(SearchPackers, 3, 1, 1, 2);
    g->addWidget(DoFindText, 4, 0);
    g->addWidget(TextToFind, 4, 1, 1, 2);
    g->addWidget(WholeWords, 5, 1);
    g->addWidget(CaseBox, 5, 2);
    g->addWidget(DosBox, 6, 1);
    g->addWidget(NotContained, 6, 2);
    g->addWidget(HexBox, 7, 1);
    Pages->addTab(general, "General");

    auto *advanced = new QWidget;
    auto *a = new QGridLayout(advanced);
    SearchDate = new QCheckBox("Date &between:");
    DateFrom = new QLineEdit;
    DateFrom->setMaxLength(17);
    {
        // The to-date starts as today.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        // Packs a DOS date into the high 16 bits: years since 1980, month from 1, then day.
        // tm_year counts from 1900 and tm_mon from 0, so 15 March 2024 gives 124 - 80 = 44, 2 + 1
        // = 3 and 15. The time half stays 0.
        const uint32_t stamp = (uint32_t(local.tm_year - 80) << 25) |
                               (uint32_t(local.tm_mon + 1) << 21) | (uint32_t(local.tm_mday) << 16);
        DateTo = new QLineEdit(Q(FormatDosDate(stamp, true)));
    }
    DateTo->setMaxLength(17);
    SearchSize = new QCheckBox("&File size:");
    LargerSmaller = new QComboBox;
    LargerSmaller->addItems({"=", ">", "<"});
    SizeEdit = new QLineEdit("1");
    SizeEdit->setMaxLength(10);
    SizeUnit = new QComboBox;
    SizeUnit->addItems({"bytes", "kbytes", "Mbytes"});
    SizeUnit->setCurrentIndex(1);
    DupeFinderBox = new QCheckBox("Find duplicate files:");
    SameNames = new QCheckBox("same name");
    SameSize = new QCheckBox("same size");
    SameContents = new QCheckBox("same contents");
    SameNames->setChecked(true);
    SameSize->setChecked(true);
    SearchDelay = new QCheckBox("Not &older than:");
    DelayEdit = new QLineEdit("1");
    DelayEdit->setMaxLength(6);
    DelaySpin = new QScrollBar(Qt::Vertical);
    // The scroll bar serves as a pair of up and down buttons: it rests at 0, and a click moves it
    // to -1 or 1, which the valueChanged handler below turns into a step.
    DelaySpin->setRange(-1, 1);
    DelaySpin->setValue(0);
    DelaySpin->setFixedHeight(DelayEdit->sizeHint().height());
    DelayUnit = new QComboBox;
    DelayUnit->addItems({"Minute(s)", "hour(s)", "day(s)", "week(s)", "month(s)", "year(s)"});
    DelayUnit->setCurrentIndex(2);
    auto *delayRow = new QHBoxLayout;
    delayRow->setSpacing(0);
    delayRow->addWidget(DelayEdit);
    delayRow->addWidget(DelaySpin);
    SearchAttribs = new QCheckBox("A&ttributes:");
    ArchiveAttr = new QCheckBox("Archive");
    ReadOnlyAttr = new QCheckBox("Read only");
    HiddenAttr = new QCheckBox("Hidden");
    SystemAttr = new QCheckBox("System");
    DirectoryAttr = new QCheckBox("Directory");
    // The partly checked state means that the attribute does not matter. BuildTemplate then sets
    // neither the must-be-set nor the must-be-clear bit for it.
    for (QCheckBox *b : AttributeBoxes()) {
        b->setTristate(true);
        b->setCheckState(Qt::PartiallyChecked);
    }
    a->addWidget(SearchDate, 0, 0);
    a->addWidget(DateFrom, 0, 1);
    a->addWidget(new QLabel("and"), 0, 2);
    a->addWidget(DateTo, 0, 3);
    a->addWidget(SearchDelay, 1, 0);
    a->addLayout(delayRow, 1, 1);
    a->addWidget(DelayUnit, 1, 2);
    a->addWidget(SearchSize, 2, 0);
    a->addWidget(LargerSmaller, 2, 1);
    a->addWidget(SizeEdit, 2, 2);
    a->addWidget(SizeUnit, 2, 3);
    a->addWidget(SearchAttribs, 3, 0);
    a->addWidget(ArchiveAttr, 3, 1);
    a->addWidget(ReadOnlyAttr, 3, 2);
    a->addWidget(HiddenAttr, 3, 3);
    a->addWidget(SystemAttr, 4, 1);
    a->addWidget(DirectoryAttr, 4, 2);
    a->addWidget(DupeFinderBox, 5, 0);
    a->addWidget(SameNames, 5, 1);
    a->addWidget(SameSize, 5, 2);
    a->addWidget(SameContents, 5, 3);
    Pages->addTab(advanced, "Advanced");

    auto *loadSave = new QWidget;
    auto *l = new QGridLayout(loadSave);
    PreviousList = new QListWidget;
    PreviousList->setSortingEnabled(true);
    auto *prevLabel = new QLabel("&Previous searches:");
    prevLabel->setBuddy(PreviousList);
    SearchContents = new QLabel;
    LoadBtn = new QPushButton("L&oad");
    SaveBtn = new QPushButton("S&ave");
    DeleteBtn = new QPushButton("&Delete");
    l->addWidget(prevLabel, 0, 0);
    l->addWidget(PreviousList, 1, 0, 3, 1);
    l->addWidget(LoadBtn, 1, 1);
    l->addWidget(SaveBtn, 2, 1);
    l->addWidget(DeleteBtn, 3, 1);
    l->addWidget(SearchContents, 4, 0, 1, 2);
    Pages->addTab(loadSave, "Load/Save");

    StartBtn = new QPushButton("&Start search");
    // Enter triggers this button from most controls, which is why StartSearchClick looks at the
    // focus before it starts a search.
    StartBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel");
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(StartBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(Pages, 1);
    top->addLayout(buttons);

    ResultLabel = new QLabel("Search res&ults:");
    ResultBox = new QListWidget;
    ResultBox->setItemDelegate(new ResultRowDelegate(ResultBox));
    ResultLabel->setBuddy(ResultBox);
    StatusPanel = new QLabel;
    ViewBtn = new QPushButton("&View");
    NewSearchBtn = new QPushButton("&New search");
    GoToBtn = new QPushButton("&Go to file");
    FeedBtn = new QPushButton("Feed to &listbox");
    auto *resultButtons = new QHBoxLayout;
    for (QPushButton *b : {ViewBtn, NewSearchBtn, GoToBtn, FeedBtn}) {
        b->setAutoDefault(false);
        resultButtons->addWidget(b);
    }
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(ResultLabel);
    main->addWidget(ResultBox, 1);
    main->addWidget(StatusPanel);
    main->addLayout(resultButtons);

    connect(DrivesBtn, &QPushButton::clicked, this, [this] {
        std::string text = S(SearchIn->currentText());
        if (SelectSearchDrives(this, text))
            SearchIn->setCurrentText(Q(text));
        SearchIn->setFocus();
    });
    // Searching the selection searches where the panel is.
    connect(SearchSelected, &QCheckBox::toggled, this, [this](bool on) {
        // Reads PanelPath at the moment of the toggle, so the path has to be set before the box is
        // checked; ShowFindFiles keeps to that order. The folder typed before is overwritten and
        // does not come back when the box is cleared.
        if (on)
            SearchIn->setCurrentText(Q(ShownPath(PanelPath)));
        // Definition mode keeps both controls disabled, whichever way this box is toggled.
        SearchIn->setEnabled(!on && !definitionMode_);
        DrivesBtn->setEnabled(!on && !definitionMode_);
    });
    connect(StartBtn, &QPushButton::clicked, this, &TFindFile::StartSearchClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TFindFile::CancelClick);
    connect(ViewBtn, &QPushButton::clicked, this, &TFindFile::ViewClick);
    connect(GoToBtn, &QPushButton::clicked, this, &TFindFile::GoToClick);
    connect(FeedBtn, &QPushButton::clicked, this, &TFindFile::FeedClick);
    connect(NewSearchBtn, &QPushButton::clicked, this, &TFindFile::NewSearchClick);
    connect(LoadBtn, &QPushButton::clicked, this, &TFindFile::LoadClick);
    connect(SaveBtn, &QPushButton::clicked, this, &TFindFile::SaveClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TFindFile::DeleteClick);
    connect(ResultBox, &QListWidget::itemDoubleClicked, this, [this] { GoToClick(); });
    connect(PreviousList, &QListWidget::itemDoubleClicked, this, [this] { LoadClick(); });
    connect(PreviousList, &QListWidget::currentRowChanged, this, [this] { ShowTemplateSummary(); });
    connect(ResultBox, &QListWidget::currentRowChanged, this, [this](int row) {
        const int i = SelectedResult();
        // No result belongs to this row. If it is the top row, its text goes to the status line;
        // after a search that is the summary.
        if (i < 0) {
            if (row == 0 && ResultBox->count() > 0)
                StatusPanel->setText(ResultBox->item(0)->text());
            return;
        }
        const FoundFile &f = Results[size_t(i)];
        StatusPanel->setText(Q(FormatDosDate(f.dosTime, true) + " " +
                               FormatDosTime(f.dosTime, false) + ", " + std::to_string(f.size) +
                               " bytes"));
    });
    // Dupe finder boxes keep each other consistent.
    connect(SameNames, &QCheckBox::toggled, this, [this](bool on) {
        // Together these three handlers keep two rules: name or size is checked, and contents
        // implies size. They cannot loop, since toggled is sent only when a state really changes.
        if (!on)
            SameSize->setChecked(true);
    });
    connect(SameSize, &QCheckBox::toggled, this, [this](bool on) {
        // Without the size there can be no comparison of contents, and the name has to become the
        // remaining criterion.
        if (!on) {
            SameContents->setChecked(false);
            SameNames->setChecked(true);
        }
    });
    connect(SameContents, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            SameSize->setChecked(true);
    });
    // Date range and age exclude each other; each box enables its controls.
    connect(SearchDate, &QCheckBox::toggled, this, [this](bool on) {
        // Unchecking the other box runs its handler with on == false, which neither touches this
        // box nor takes the focus, so the exclusion ends there.
        if (on)
            SearchDelay->setChecked(false);
        EnableConditions();
        if (on)
            DateFrom->setFocus();
    });
    connect(SearchDelay, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            SearchDate->setChecked(false);
        EnableConditions();
        if (on)
            DelayEdit->setFocus();
    });
    connect(SearchSize, &QCheckBox::toggled, this, [this] { EnableConditions(); });
    connect(SearchAttribs, &QCheckBox::toggled, this, [this] { EnableConditions(); });
    // The spin buttons count the number up and down (not below 0); a text
    // that is no number becomes 1.
    connect(DelaySpin, &QScrollBar::valueChanged, this, [this](int value) {
        // The rest position is no step, so a return to 0 must not change the number.
        if (value == 0)
            return;
        bool ok = false;
        const int n = DelayEdit->text().trimmed().toInt(&ok);
        // Up arrives as -1 and is subtracted: "5" becomes 5 - (-1) = 6. Down from "0" gives max(0,
        // -1) = 0.
        DelayEdit->setText(QString::number(!ok ? 1 : std::max(0, n - value)));
        // Back to rest without a signal, so that the next click is a change of value again.
        const QSignalBlocker quiet(DelaySpin);
        DelaySpin->setValue(0);
    });
    // The list would handle Enter and F3 itself or pass them on; the filter sees them first.
    ResultBox->installEventFilter(this);
    EnableConditions();
    FillTemplateList();
    ShowResults(false);
    EnableResultButtons(false);
}

TFindFile::~TFindFile() = default;

// The order is a contract: BuildTemplate pairs it with its table of bits, and FlagsText and
// ApplyFlags with the five characters of the attribute field.
std::vector<QCheckBox *> TFindFile::AttributeBoxes() const {
    return {ArchiveAttr, ReadOnlyAttr, HiddenAttr, SystemAttr, DirectoryAttr};
}

// Changes only whether the controls can be used. Their contents survive, so checking a condition
// again brings back what was typed.
void TFindFile::EnableConditions() {
    for (QWidget *w : std::initializer_list<QWidget *>{DateFrom, DateTo})
        w->setEnabled(SearchDate->isChecked());
    for (QWidget *w : std::initializer_list<QWidget *>{DelayEdit, DelaySpin, DelayUnit})
        w->setEnabled(SearchDelay->isChecked());
    for (QWidget *w : std::initializer_list<QWidget *>{LargerSmaller, SizeEdit, SizeUnit})
        w->setEnabled(SearchSize->isChecked());
    for (QCheckBox *b : AttributeBoxes())
        b->setEnabled(SearchAttribs->isChecked());
}

// Shows or hides the whole result area; it stays hidden until the first search and again after New
// search.
void TFindFile::ShowResults(bool show) {
    for (QWidget *w : std::initializer_list<QWidget *>{ResultLabel, ResultBox, StatusPanel, ViewBtn,
                                                       NewSearchBtn, GoToBtn, FeedBtn})
        w->setVisible(show);
}

void TFindFile::EnableResultButtons(bool on) {
    for (QPushButton *b : {ViewBtn, GoToBtn, FeedBtn, NewSearchBtn})
        b->setEnabled(on);
}

// Turns the state of the pages into a search template. Conditions whose box is unchecked are left
// at the template's defaults, whatever their fields contain.
TMatchFile TFindFile::BuildTemplate() const {
    TMatchFile tpl;
    ParseTemplateNameMask(S(SearchName->currentText()), tpl);
    tpl.searchArchives = SearchPackers->isChecked();
    // A checked box with an empty text counts as no text search, and the options below it are then
    // ignored.
    if (DoFindText->isChecked() && !TextToFind->currentText().isEmpty()) {
        tpl.findTextOn = true;
        tpl.findText = S(TextToFind->currentText());
        tpl.wholeWords = WholeWords->isChecked();
        tpl.caseSensitive = CaseBox->isChecked();
        tpl.dosCharset = DosBox->isChecked();
        tpl.notContaining = NotContained->isChecked();
        tpl.hexText = HexBox->isChecked();
    }
    if (SearchDate->isChecked()) {
        ParseTemplateDate(false, S(DateFrom->text()), tpl);
        ParseTemplateDate(true, S(DateTo->text()), tpl);
        tpl.dateMode = TDM_BETWEEN;
    } else if (SearchDelay->isChecked()) {
        // The unit is passed as index - 1: minutes are -1, hours 0, days 1, up to years 4.
        // FlagsText stores the same numbering.
        ComputeTemplateAgeDate(S(DelayEdit->text().trimmed()), DelayUnit->currentIndex() - 1, tpl);
    }
    if (SearchSize->isChecked()) {
        // Relies on the size modes following TSM_EQUAL in the order of the combo box: "=", ">",
        // "<".
        tpl.sizeMode = int16_t(TSM_EQUAL + LargerSmaller->currentIndex());
        bool ok = false;
        const qlonglong n = SizeEdit->text().trimmed().toLongLong(&ok);
        const int64_t unit = SizeUnit->currentIndex() == 1   ? 1024
                             : SizeUnit->currentIndex() == 2 ? 1048576
                                                             : 1;
        // "5" with kbytes gives 5 * 1024 = 5120. Text that is no number, or a negative one, counts
        // as 0. The field takes ten characters, so even 9999999999 Mbytes fits into 64 bits.
        tpl.sizeValue = ok && n >= 0 ? int64_t(n) * unit : 0;
    }
    if (SearchAttribs->isChecked()) {
        // DOS attribute bits in the order of AttributeBoxes: archive, read only, hidden, system,
        // directory.
        const uint8_t bits[] = {0x20, 0x01, 0x02, 0x04, 0x10};
        const std::vector<QCheckBox *> boxes = AttributeBoxes();
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i]->checkState() == Qt::Checked)
                tpl.attrMustSet |= bits[i];
            else if (boxes[i]->checkState() == Qt::Unchecked)
                tpl.attrMustClear |= bits[i];
        }
        // With all five boxes partly checked there is nothing to test, so the condition stays off
        // although its box is checked.
        tpl.attrActive = tpl.attrMustSet != 0 || tpl.attrMustClear != 0;
    }
    tpl.dupeFinder = DupeFinderBox->isChecked();
    tpl.sameName = SameNames->isChecked();
    tpl.sameContents = SameContents->isChecked();
    // Files with the same contents have the same size, so comparing contents brings in the size
    // test even if its box were clear.
    tpl.sameSize = SameSize->isChecked() || tpl.sameContents;
    return tpl;
}

// Writes the options as eleven fields separated by '|', which ApplyFlags reads back by position.
// Name, folder and text are stored apart from it. With nothing but the default boxes checked the
// result is "0|00000200|||||||||0000". Conditions that are off leave their fields empty, but the
// bars stay so that later fields keep their places.
std::string TFindFile::FlagsText() const {
    std::string f;
    f += SearchPackers->isChecked() ? "1" : "0";
    f += "|";
    for (QCheckBox *b : {WholeWords, CaseBox, DosBox, NotContained, SearchSelected})
        f += b->isChecked() ? '1' : '0';
    // These fixed characters hold positions 5 and 7 of the second field; the hex option sits
    // between them at position 6.
    f += '2';
    f += HexBox->isChecked() ? '1' : '0';
    f += '0';
    f += "|" + (SearchDate->isChecked() ? S(DateFrom->text()) : std::string());
    f += "|" + (SearchDate->isChecked() ? S(DateTo->text()) : std::string());
    f += "|" + (SearchDelay->isChecked() ? S(DelayEdit->text()) : std::string());
    // Minutes give "-1", days "1" and years "4"; ApplyFlags adds the 1 again.
    f += "|" + (SearchDelay->isChecked() ? std::to_string(DelayUnit->currentIndex() - 1) : "");
    f += "|" + (SearchSize->isChecked() ? std::to_string(LargerSmaller->currentIndex()) : "");
    f += "|" + (SearchSize->isChecked() ? S(SizeEdit->text()) : std::string());
    f += "|" + (SearchSize->isChecked() ? std::to_string(SizeUnit->currentIndex()) : "");
    f += "|";
    if (SearchAttribs->isChecked())
        for (QCheckBox *b : AttributeBoxes())
            f += b->checkState() == Qt::Checked     ? '1'
                 : b->checkState() == Qt::Unchecked ? '0'
                                                    : '2';
    f += "|";
    // The duplicate finder is not available when defining a template, so its digits are written as
    // off.
    if (definitionMode_) {
        f += "0000";
    } else {
        f += DupeFinderBox->isChecked() ? '1' : '0';
        f += SameContents->isChecked() ? '1' : '0';
        // Name and size are stored inverted: '1' means unchecked. All zeros thus stands for the
        // starting state of the boxes.
        f += SameNames->isChecked() ? '0' : '1';
        f += SameSize->isChecked() ? '0' : '1';
    }
    return f;
}

// The reverse of FlagsText. Missing or short fields are accepted and reset their options, so an
// empty string switches off the conditions as well. Boxes are set through setChecked, so the
// handlers from the constructor run in between and the order of the steps matters.
void TFindFile::ApplyFlags(const std::string &flags) {
    std::vector<std::string> field;
    size_t start = 0;
    for (;;) {
        const size_t bar = flags.find('|', start);
        // The last field has no bar behind it; npos as the length takes the rest of the string.
        field.push_back(flags.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // Pads a short string with empty fields and drops surplus ones, so indexes 0 to 10 below
    // exist.
    field.resize(11);
    SearchPackers->setChecked(field[0] == "1");
    const std::string &b = field[1];
    // A position beyond the end of the field reads as off.
    auto bit = [&](size_t i) { return i < b.size() && b[i] == '1'; };
    WholeWords->setChecked(bit(0));
    CaseBox->setChecked(bit(1));
    DosBox->setChecked(bit(2));
    NotContained->setChecked(bit(3));
    // The box is disabled when the panel has no selection and in definition mode; the stored
    // option must not switch it on there.
    if (SearchSelected->isEnabled())
        SearchSelected->setChecked(bit(4));
    HexBox->setChecked(bit(6));
    // One date is enough to turn the range on. Should an age be stored too, the age wins, because
    // checking SearchDelay further down unchecks this box.
    SearchDate->setChecked(!field[2].empty() || !field[3].empty());
    if (SearchDate->isChecked()) {
        DateFrom->setText(Q(field[2]));
        DateTo->setText(Q(field[3]));
    }
    SearchDelay->setChecked(!field[4].empty());
    if (SearchDelay->isChecked()) {
        DelayEdit->setText(Q(field[4]));
        const std::string &unit = field[5];
        // Undoes the shift by one: "-1" selects minutes, "1" gives index 2 for days, and "4" gives
        // 5 for years. Larger digits are capped at 5, and anything else falls back to days.
        DelayUnit->setCurrentIndex(!unit.empty() && unit[0] == '-' ? 0
                                   : !unit.empty() && IsAsciiDigit(unit[0])
                                       ? std::min(unit[0] - '0' + 1, 5)
                                       : 2);
    }
    SearchSize->setChecked(!field[6].empty());
    if (SearchSize->isChecked()) {
        // atoi turns an empty or unreadable field into 0, and the clamp keeps the index within the
        // three entries.
        LargerSmaller->setCurrentIndex(std::clamp(std::atoi(field[6].c_str()), 0, 2));
        SizeEdit->setText(Q(field[7]));
        SizeUnit->setCurrentIndex(std::clamp(std::atoi(field[8].c_str()), 0, 2));
    }
    // Exactly five characters are needed, one for each box; otherwise the condition is off and all
    // boxes return to "does not matter".
    SearchAttribs->setChecked(field[9].size() == 5);
    for (size_t i = 0; i < AttributeBoxes().size(); ++i) {
        const char state = field[9].size() == 5 ? field[9][i] : '2';
        AttributeBoxes()[i]->setCheckState(state == '1'   ? Qt::Checked
                                           : state == '0' ? Qt::Unchecked
                                                          : Qt::PartiallyChecked);
    }
    const std::string &d = field[10];
    if (d.size() > 1) {
        DupeFinderBox->setChecked(d[0] == '1');
        SameContents->setChecked(d[1] == '1');
        // Absent digits count as checked. If both name and size are stored as off, clearing the
        // size makes its handler check the name again, so one criterion remains.
        SameNames->setChecked(d.size() < 3 || d[2] != '1');
        SameSize->setChecked(d.size() < 4 || d[3] != '1');
    } else {
        DupeFinderBox->setChecked(false);
    }
}

// Appends one row, with directories in square brackets. Used while a plain search runs; duplicates
// get their rows in RunSearch.
void TFindFile::AddRow(const FoundFile &f) {
    const std::string shown = ShownPath(f.path);
    const std::string text = f.IsDirectory() ? "[" + shown + "]" : shown;
    ResultBox->addItem(Q(text));
}

// Maps the current row to an index into Results, or -1 if there is none. While a search runs the
// rows start with the first hit; afterwards the summary occupies row 0 and everything moves down
// by one, so row 3 then means Results[2].
int TFindFile::SelectedResult() const {
    const int row = ResultBox->currentRow();
    const int index = searching_ ? row : row - 1;
    if (row < 0 || index < 0 || index >= int(Results.size()))
        return -1;
    return index;
}

// One button with several meanings: save in definition mode, stop during a search, otherwise
// start. RunSearch pumps messages, so this method can be entered again while it is still running;
// the searching_ test turns that second call into a stop.
void TFindFile::StartSearchClick() {
    if (definitionMode_) {
        // If the name question is cancelled or saving fails, the window stays open.
        if (SaveClick())
            SetModalResult(mrOk);
        return;
    }
    if (searching_) {
        cancel_ = true;
        if (finder_ != nullptr)
            finder_->cancel = true;
        if (dupes_ != nullptr)
            dupes_->cancel = true;
        return;
    }
    // When Enter reaches the default button, the focus stays in the list, and the key is meant for
    // the selected entry there.
    if (ResultBox->hasFocus() && SelectedResult() >= 0) {
        GoToClick();
        return;
    }
    if (PreviousList->hasFocus() && PreviousList->currentItem() != nullptr) {
        LoadClick();
        return;
    }
    const uint32_t now = GetTickCount();
    // Swallows a click that comes within half a second of the end of the last search, such as a
    // second click on Stop. lastStart_ is 0 until a search has run, and the unsigned difference
    // stays right when the tick counter wraps.
    if (lastStart_ != 0 && now - lastStart_ < 500) {
        QApplication::beep();
        return;
    }
    RunSearch();
    // Taken after RunSearch returns, so the pause counts from the end of the search, not its
    // start.
    lastStart_ = GetTickCount();
}

// Runs a whole search on the calling thread: builds the request, lets FileFinder collect hits,
// passes them to DupeFinder if wanted, and fills the list. The window stays alive because the poll
// callbacks pump messages, so other handlers can run in the middle and must check searching_.
void TFindFile::RunSearch() {
    // Must be set before messages are first pumped; CloseQuery, CancelClick and reject rely on it
    // to keep the window open while the local finders are in use.
    searching_ = true;
    cancel_ = false;
    StartBtn->setText(Q(TextById(texts::kStopButton)));
    EnableResultButtons(false);
    Results.clear();
    ResultBox->clear();

    FindFilesRequest req;
    req.tpl = BuildTemplate();
    dupeSearch_ = req.tpl.dupeFinder;
    archivesSearched_ = req.tpl.searchArchives;
    // A folder typed in front of the name mask takes precedence over the "Search in" field.
    std::string searchIn = req.tpl.dirPart.empty() ? S(SearchIn->currentText()) : req.tpl.dirPart;
    std::vector<std::string> roots = SplitSearchRoots(searchIn);
    // The empty root stands for the panel's folder; the loop below fills it in.
    if (roots.empty())
        roots.push_back(std::string());
    // Said beside "not found": the folders that were looked for, and why.
    std::string missingNote;
    // Works by reference: the roots are completed in place and then handed to the request.
    for (std::string &r : roots) {
        if (!InputPathToProgram(r)) {
            missingNote += "\r" + r + ": " + TextById(texts::kBackslashName);
            continue;
        }
        if (!HasDriveOrUnc(r)) {
            // A path starting with a backslash goes to the root of the panel's path, an empty one
            // becomes the panel's folder, and others are appended to it. With the panel in
            // C:\work, "sub" becomes C:\work\sub.
            std::string base = PanelPath;
            if (!r.empty() && r[0] == '\\')
                r = RootOf(base) + r.substr(1);
            else
                r = r.empty() ? base : JoinPath(base, r);
            r = FsAbsolutePath(r); // "sub/.." is the folder itself
        }
        missingNote += "\r" + ShownPath(r) + ": " + FsErrorText(FS_PATH_NOT_FOUND);
    }
    req.roots = roots;
    if (SearchSelected->isChecked())
        req.selected = PanelSelection;

    SaveHistories();
    ShowResults(true);
    FileFinder finder;
    // Lets StartSearchClick reach the local finder to cancel it. The pointer has to be cleared
    // before the finder goes out of scope.
    finder_ = &finder;
    uint32_t lastPump = 0;
    finder.poll = [&] {
        const uint32_t t = GetTickCount();
        // Messages are pumped at most once in 20 ms, so that frequent polls do not slow the search
        // down.
        if (t - lastPump >= 20) {
            lastPump = t;
            ProcessMessages();
        }
        if (cancel_)
            finder.cancel = true;
    };
    finder.onPlace = [&](const std::string &place) { StatusPanel->setText(Q(ShownPath(place))); };
    // In a duplicate search a hit is only a candidate, so it gets no row until the comparison is
    // done.
    finder.onFound = [&](const FoundFile &f) {
        if (!dupeSearch_)
            AddRow(f);
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    finder.Run(req);
    // With a panel selection the missing folder is not reported, since the search then covers the
    // selected items.
    pathMissing_ = finder.pathMissing && req.selected.empty();
    bool aborted = finder.aborted;
    Results = std::move(finder.results);
    int files = finder.files, dirs = finder.dirs;
    finder_ = nullptr;

    // Second stage, skipped if the first was stopped. It needs its own cancel link, because
    // finder_ is already null here.
    if (dupeSearch_ && !aborted) {
        DupeFinder dupes;
        dupes_ = &dupes;
        dupes.poll = [&] {
            ProcessMessages();
            if (cancel_)
                dupes.cancel = true;
        };
        dupes.onProgress = [&](int percent) {
            StatusPanel->setText(
                Q(TextById(texts::kComparisonPrefix) + " " + std::to_string(percent) + " %"));
        };
        DupeOptions opt;
        opt.sameName = req.tpl.sameName;
        opt.sameSize = req.tpl.sameSize;
        opt.sameContents = req.tpl.sameContents;
        dupes.Run(Results, opt);
        aborted = dupes.cancel;
        dupes_ = nullptr;
        // Counted anew from Results after the comparison; the finder's numbers covered all
        // candidates.
        files = int(Results.size());
        dirs = 0;
        for (const FoundFile &f : Results) {
            // Giving the list as parent appends the row at once. The name comes first, so that
            // members of a group can be compared easily.
            auto *row = new QListWidgetItem(
                Q(std::string(LastComponentOf(f.path)) + "  -  " + f.path), ResultBox);
            row->setData(kGroupEndRole, f.groupEnd);
        }
    }
    QApplication::restoreOverrideCursor();
    QApplication::beep();

    std::string summary = files + dirs > 0
                              ? FormatTextArgs(TextById(texts::kSearchFoundCount), files, dirs)
                              : TextById(texts::kNoFilesFound);
    if (aborted)
        summary += TextById(texts::kSearchAborted);
    // Goes in last and pushes the hits down by one row, which SelectedResult allows for once
    // searching_ is false.
    ResultBox->insertItem(0, Q(summary));
    StatusPanel->setText(Q(summary));
    NewSearchBtn->setEnabled(true);
    if (!pathMissing_) {
        ViewBtn->setEnabled(true);
        GoToBtn->setEnabled(true);
        // Results of an archive search cannot be fed to the listbox.
        FeedBtn->setEnabled(!archivesSearched_);
    }
    StartBtn->setText("&Start search");
    // Has to come before setCurrentRow, whose handler calls SelectedResult: with searching_ still
    // set, row 1 would be taken for the second hit instead of the first.
    searching_ = false;
    ResultBox->setCurrentRow(Results.empty() ? 0 : 1);
    ResultBox->setFocus();
    // Reported at the very end, when the window is back in its idle state and the message box can
    // safely handle input.
    if (pathMissing_) {
        QApplication::beep();
        MessageBox(Handle(), TextById(texts::kPathNotFound) + "\r" + missingNote, kProductCaption,
                   MB_ICONEXCLAMATION);
    }
}

// Records the fields that were really used. The folder is left out when searching the selection,
// since it was then filled in by the program, and the text when its box is clear.
void TFindFile::SaveHistories() {
    if (!SearchSelected->isChecked())
        SaveHistory(SearchIn);
    SaveHistory(SearchName);
    if (DoFindText->isChecked())
        SaveHistory(TextToFind);
}

// Cancel stops a running search first; a further click closes the window.
void TFindFile::CancelClick() {
    if (searching_) {
        StartSearchClick(); // stops
        return;
    }
    // The same pause as in StartSearchClick: a double click meant to stop the search must not also
    // close the window.
    if (lastStart_ != 0 && GetTickCount() - lastStart_ < 500) {
        QApplication::beep();
        return;
    }
    // ShowFindFiles hands Results to its caller, so a cancelled window has to leave them empty.
    Results.clear();
    // In definition mode templates saved or deleted before Cancel are already stored, so the
    // caller must learn of the change through mrOk.
    SetModalResult(definitionMode_ && templatesChanged_ ? mrOk : mrCancel);
}

// During a search this stops it instead of closing the window; RunSearch is still on the stack and
// uses the form.
void TFindFile::reject() {
    if (searching_) {
        StartSearchClick();
        return;
    }
    tMorvaForm::reject();
}

bool TFindFile::CloseQuery() {
    return !searching_;
}

void TFindFile::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_F3 && ResultBox->isVisible()) {
        ViewClick();
        return;
    }
    // Ctrl+Tab and Ctrl+PgDn show the next page, Ctrl+Shift+Tab and
    // Ctrl+PgUp the one before, wherever the focus is.
    if (event->modifiers() & Qt::ControlModifier) {
        const int key = event->key();
        // Qt reports Shift+Tab as Key_Backtab on its own, so both forms are accepted.
        const bool back = key == Qt::Key_Backtab || key == Qt::Key_PageUp ||
                          (key == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_PageDown ||
            key == Qt::Key_PageUp) {
            const int n = Pages->count();
            // Going back adds n - 1 instead of subtracting 1, which keeps the value from becoming
            // negative: with three pages, page 0 leads to (0 + 2) % 3 = 2.
            Pages->setCurrentIndex((Pages->currentIndex() + (back ? n - 1 : 1)) % n);
            return;
        }
    }
    tMorvaForm::keyPressEvent(event);
}

bool TFindFile::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ResultBox && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F3) {
            ViewClick();
            return true;
        }
        // Enter is consumed even during a search; otherwise it would go on to the default button,
        // which is then Stop.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!searching_)
                GoToClick();
            return true;
        }
    }
    return tMorvaForm::eventFilter(watched, event);
}

void TFindFile::ViewClick() {
    // F3 gets here without the button, so its enabled state has to be tested too.
    if (searching_ || !ViewBtn->isEnabled())
        return;
    const int i = SelectedResult();
    if (i < 0 || Results[size_t(i)].IsDirectory()) {
        QApplication::beep();
        return;
    }
    // An unset callback is treated like a viewer that failed to open.
    if (!ViewFile || !ViewFile(Results[size_t(i)])) {
        QApplication::beep();
        MessageBox(Handle(), TextById(texts::kCannotCreateWindow), kProductCaption,
                   MB_ICONEXCLAMATION);
    }
}

// Closes the window with the path of the selected hit as ResultText. Also reached by double click
// and Enter, hence the test of the button's state.
void TFindFile::GoToClick() {
    if (searching_ || !GoToBtn->isEnabled())
        return;
    const int i = SelectedResult();
    if (i < 0) {
        QApplication::beep();
        MessageBox(Handle(), TextById(texts::kNoItemSelected), kProductCaption, MB_ICONEXCLAMATION);
        return;
    }
    // The path has to be copied before Results is cleared. The empty list and a plain path tell
    // the caller to go to one file rather than take over a list.
    ResultText = Results[size_t(i)].path;
    Results.clear();
    SetModalResult(mrOk);
}

void TFindFile::FeedClick() {
    if (searching_ || !FeedBtn->isEnabled())
        return;
    if (Results.empty()) {
        QApplication::beep();
        MessageBox(Handle(), TextById(texts::kNothingFound), kProductCaption, MB_ICONASTERISK);
        return;
    }
    // A marker in place of a path: "#" for a plain search, "##" for duplicates. Results is kept
    // this time, because ShowFindFiles passes it on.
    ResultText = dupeSearch_ ? "##" : "#";
    SetModalResult(mrOk);
}

// Hides and empties the results but leaves the search conditions as they were, ready to be
// changed.
void TFindFile::NewSearchClick() {
    if (searching_)
        return;
    ShowResults(false);
    EnableResultButtons(false);
    Results.clear();
    ResultBox->clear();
    Pages->setCurrentIndex(0);
    SearchName->setFocus();
}

// The names are those stored under StoredSearchFor; blank ones are skipped. Rebuilding discards
// the items, so pointers to them must not be kept across this call.
void TFindFile::FillTemplateList() {
    PreviousList->clear();
    for (const std::string &name : StoredSearchFor.Parts())
        if (!name.empty())
            PreviousList->addItem(Q(name));
}

void TFindFile::ShowTemplateSummary() {
    QListWidgetItem *item = PreviousList->currentItem();
    if (item == nullptr) {
        SearchContents->clear();
        return;
    }
    const std::string name = S(item->text());
    std::string forText = StoredSearchFor.ReadAt(name);
    const std::string in = StoredSearchIn.ReadAt(name);
    const std::string text = StoredSearchText.ReadAt(name);
    // A template without a name mask is shown as "*.*"; the field itself stays empty when it is
    // loaded.
    std::string summary = "\"" + (forText.empty() ? std::string("*.*") : forText) + "\"";
    if (!in.empty())
        summary += " in \"" + in + "\"";
    if (!text.empty())
        summary += ", text \"" + text + "\"";
    SearchContents->setText(Q(summary));
}

// Puts the stored template back into the controls without starting a search.
void TFindFile::LoadClick() {
    QListWidgetItem *item = PreviousList->currentItem();
    if (item == nullptr)
        return;
    const std::string name = S(item->text());
    SearchName->setCurrentText(Q(StoredSearchFor.ReadAt(name)));
    SearchIn->setCurrentText(Q(StoredSearchIn.ReadAt(name)));
    const std::string text = StoredSearchText.ReadAt(name);
    TextToFind->setCurrentText(Q(text));
    // The check box is not stored itself: SaveClick writes an empty text when it is off, and here
    // that clears it again.
    DoFindText->setChecked(!text.empty());
    // Comes after the folder is set. If the flags switch on the search in the selection, its
    // handler replaces the stored folder with the panel's path.
    ApplyFlags(StoredSearchFlags.ReadAt(name));
    Pages->setCurrentIndex(0);
}

// Asks for a name, offering the selected template or else the one being defined, and stores the
// controls under it. Returns false if the question is cancelled or nothing was saved;
// StartSearchClick then keeps the window open.
bool TFindFile::SaveClick() {
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = Handle();
    req.caption = req.text = "Save";
    req.formName = "TFindFile";
    if (PreviousList->currentItem() != nullptr)
        req.input = S(PreviousList->currentItem()->text());
    else if (definitionMode_)
        req.input = definitionName_;
    if (AskDialog(req) != 1)
        return false;
    const std::string text = DoFindText->isChecked() ? S(TextToFind->currentText()) : "";
    if (!SaveSearchTemplate(Handle(), req.input, S(SearchName->currentText()),
                            S(SearchIn->currentText()), text, FlagsText()))
        return false;
    templatesChanged_ = true;
    FillTemplateList();
    // The list was rebuilt, so the entry is looked up again, under the form of the name that
    // StoredTemplateName returns.
    const auto found = PreviousList->findItems(Q(StoredTemplateName(req.input)), Qt::MatchExactly);
    if (!found.isEmpty())
        PreviousList->setCurrentItem(found.front());
    return true;
}

void TFindFile::DeleteClick() {
    QListWidgetItem *item = PreviousList->currentItem();
    if (item == nullptr)
        return;
    // A copy, because the item is gone once the list is refilled. A template is spread over four
    // settings, and all of them must lose the name together.
    const std::string name = S(item->text());
    for (const TextSetting *key :
         {&StoredSearchFor, &StoredSearchIn, &StoredSearchText, &StoredSearchFlags})
        key->RemoveAt(name);
    templatesChanged_ = true;
    FillTemplateList();
}

// Turns the window into an editor for the named template. Call it after construction and before
// showing the form.
void TFindFile::EnterDefinitionMode(const std::string &name) {
    definitionMode_ = true;
    definitionName_ = name;
    setWindowTitle(Q(TextById(texts::kDefineSelection)));
    // The start button takes over the caption of Save; StartSearchClick sees definitionMode_ and
    // saves instead of searching.
    StartBtn->setText(SaveBtn->text());
    // Done before LoadClick, since ApplyFlags leaves SearchSelected alone only if it is already
    // disabled.
    for (QWidget *w : std::initializer_list<QWidget *>{
             SearchIn, DrivesBtn, SearchSelected, DupeFinderBox, SameNames, SameSize, SameContents})
        w->setEnabled(false);
    const auto found = PreviousList->findItems(Q(StoredTemplateName(name)), Qt::MatchExactly);
    if (!found.isEmpty()) {
        PreviousList->setCurrentItem(found.front());
        LoadClick();
    }
}

// Returns true if the templates may have changed, which includes leaving with Cancel after saving
// or deleting one.
bool DefineSearchTemplate(QWidget *owner, const std::string &name) {
    TFindFile form;
    form.EnterDefinitionMode(name);
    return form.ShowModalOverWidget(owner) == mrOk;
}

// Returns what was chosen: a path to go to, "#" or "##" with the hits in results, or an empty
// string after Cancel. The previous contents of results are replaced in each case.
std::string ShowFindFiles(HWND owner, const std::string &searchIn, const std::string &panelPath,
                          const std::vector<std::string> &panelSelection,
                          std::vector<FoundFile> &results, ViewFoundFileFunc view) {
    TFindFile form;
    form.PanelPath = panelPath;
    form.PanelSelection = panelSelection;
    form.ViewFile = std::move(view);
    // Must precede the check box below: checking it replaces this folder with the panel's path,
    // while without a selection the folder given here stays.
    form.SearchIn->setCurrentText(QString::fromStdString(ShownPath(searchIn)));
    form.SearchSelected->setEnabled(!panelSelection.empty());
    form.SearchSelected->setChecked(!panelSelection.empty());
    form.ShowModalOver(owner);
    results = std::move(form.Results);
    return form.ResultText;
}
