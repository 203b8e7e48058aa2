/*
 * Lets the user edit a report layout held in a DesignerModel, with the source's fields listed on
 * the left, the page canvas in a scroll area in the middle, and a property panel for the current
 * band and selected element on the right, plus menus and two toolbars that share the same actions.
 * Edits made in the panel go through change() to the model's changeSelection, so each one becomes
 * an undoable step with its own caption. The model's selectionChanged and layoutChanged signals
 * call refreshProperties and refreshReportActions, which write the model's values back into the
 * widgets. While they do, m_updating is set, so the widgets' own change signals are not sent back
 * to the model as new edits. The stored zoom and panel sizes are read in setSettings and written
 * back in done.
 */
#include "platform/report/ReportDesigner.h"

#include "platform/core/HeldFiles.h"
#include "platform/report/DesignerCanvas.h"
#include "platform/report/ReportTexts.h"
#include "platform/report/RtmFile.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace kv::report
{

namespace
{

// Each element kind that can be inserted, with its menu caption and tooltip; kTools drives both
// the Insert menu and kindName.
struct InsertTool {
    ElementKind kind;
    ReportTextId caption;
    ReportTextId hint;
};

// The order here is the order of the Insert menu and of its toolbar. PageCount has no entry, so it
// cannot be inserted from the menu, and kindName names it separately.
const InsertTool kTools[] = {
    {ElementKind::Text, ReportTextId::ToolText, ReportTextId::ToolTextTip},
    {ElementKind::Field, ReportTextId::ToolField, ReportTextId::ToolFieldTip},
    {ElementKind::Sum, ReportTextId::ToolSum, ReportTextId::ToolSumTip},
    {ElementKind::Count, ReportTextId::ToolCount, ReportTextId::ToolCountTip},
    {ElementKind::PrintDate, ReportTextId::ToolDate, ReportTextId::ToolDateTip},
    {ElementKind::PageNumber, ReportTextId::ToolPageNumber, ReportTextId::ToolPageNumberTip},
    {ElementKind::PageOfPages, ReportTextId::ToolPageOfPages, ReportTextId::ToolPageOfPagesTip},
    {ElementKind::Line, ReportTextId::ToolLine, ReportTextId::ToolLineTip},
    {ElementKind::Rectangle, ReportTextId::ToolRectangle, ReportTextId::ToolRectangleTip},
    {ElementKind::Picture, ReportTextId::ToolPicture, ReportTextId::ToolPictureTip},
};

// The order of the format combo's items; each item's data is the enum as an int, which
// refreshProperties finds with findData, falling back to the first item (Auto) when there is no
// match.
const std::pair<DisplayFormat, ReportTextId> kFormatNames[] = {
    {DisplayFormat::Auto, ReportTextId::FormatAuto},
    {DisplayFormat::Plain, ReportTextId::FormatPlain},
    {DisplayFormat::Money, ReportTextId::FormatMoney},
    {DisplayFormat::MoneyNoSymbol, ReportTextId::FormatMoneyNoSymbol},
    {DisplayFormat::Integer, ReportTextId::FormatInteger},
    {DisplayFormat::Date, ReportTextId::FormatDate},
    {DisplayFormat::DateTime, ReportTextId::FormatDateTime},
    {DisplayFormat::Time, ReportTextId::FormatTime},
};

// Returns the matching tool's caption with any "..." removed, so a caption ending in an ellipsis
// loses it. PageCount has its own text, and any other kind without a tool gives an empty string.
QString kindName(ElementKind kind)
{
    for (const InsertTool &tool : kTools)
        if (tool.kind == kind)
            return ReportTexts::text(tool.caption).remove(QStringLiteral("..."));
    return kind == ElementKind::PageCount ? ReportTexts::text(ReportTextId::PageCountName)
                                          : QString();
}

// Keyboard tracking is off, so valueChanged fires when an edit is finished rather than on each
// keystroke; since each valueChanged becomes an undo step through change(), typing "12.5" gives
// one step, not three. The Spanish locale makes the decimal separator a comma.
QDoubleSpinBox *mmBox(double max)
{
    auto *box = new QDoubleSpinBox;
    box->setRange(0, max);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    box->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

ReportDesigner::ReportDesigner(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(ReportTexts::text(ReportTextId::DesignerTitle));
    setWindowIcon(QApplication::windowIcon());
    setModal(true);
    setSizeGripEnabled(true);
    // The geometry is the size the window returns to when the user leaves the maximized state.
    setGeometry(100, 50, 600, 400);
    setWindowState(Qt::WindowMaximized);

    auto *menuBar = new QMenuBar(this);
    QMenu *file = menuBar->addMenu(ReportTexts::text(ReportTextId::MenuFile));
    QMenu *edit = menuBar->addMenu(ReportTexts::text(ReportTextId::MenuEdit));
    QMenu *insert = menuBar->addMenu(ReportTexts::text(ReportTextId::MenuInsert));
    QMenu *report = menuBar->addMenu(ReportTexts::text(ReportTextId::MenuReport));

    // The canvas works on m_model through a pointer, so the canvas and this dialog see and change
    // the same layout and selection.
    m_canvas = new DesignerCanvas(&m_model);
    auto *scroll = new QScrollArea;
    scroll->setWidget(m_canvas);
    // The canvas keeps its own size (which depends on zoom), and the scroll area scrolls over it
    // instead of stretching it.
    scroll->setWidgetResizable(false);
    scroll->setBackgroundRole(QPalette::Dark);

    auto *fieldsBox = new QGroupBox(ReportTexts::text(ReportTextId::FieldsBox));
    auto *fieldsLayout = new QVBoxLayout(fieldsBox);
    m_fieldList = new QListWidget;
    m_fieldList->setToolTip(ReportTexts::text(ReportTextId::FieldsTip));
    fieldsLayout->addWidget(m_fieldList);
    auto *fieldsHelp = new QLabel(ReportTexts::text(ReportTextId::FieldsHelp));
    fieldsHelp->setWordWrap(true);
    fieldsLayout->addWidget(fieldsHelp);

    auto *splitter = new QSplitter(Qt::Horizontal);
    m_splitter = splitter;
    splitter->addWidget(fieldsBox);
    splitter->addWidget(scroll);
    // buildProperties creates the panel's widgets (m_bandHeight, m_elementBox and the rest) here,
    // so they exist before the refresh calls at the end of the constructor.
    splitter->addWidget(buildProperties());
    // Only the canvas column (index 1) takes any extra width. The starting sizes 170, 800 and 260
    // can be replaced by setSettings with the sizes saved from the last session.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({170, 800, 260});

    auto *tools = new QToolBar;
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *actions = new QToolBar;
    actions->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // buildMenus must run before these loops, because it fills the Insert and Edit menus. Their
    // actions are then added to the toolbars as they are, so a toolbar button and its menu item
    // are one QAction.
    buildMenus(file, edit, insert, report);
    for (QAction *a : insert->actions())
        tools->addAction(a);
    actions->addActions(edit->actions());
    actions->addSeparator();
    m_zoom = new QComboBox;
    // Each item's data is the zoom factor: "125 %" carries 1.25, which is what setZoom receives
    // and what setSettings looks up.
    for (int percent : {75, 100, 125, 150, 200})
        m_zoom->addItem(QStringLiteral("%1 %").arg(percent), percent / 100.0);
    // Index 1 is 100 %. The connection is made only after this line, so the index changes while
    // filling the combo never reach the canvas.
    m_zoom->setCurrentIndex(1);
    m_zoom->setToolTip(ReportTexts::text(ReportTextId::ZoomTip));
    connect(m_zoom, &QComboBox::currentIndexChanged, this,
            [this] { m_canvas->setZoom(m_zoom->currentData().toDouble()); });
    actions->addWidget(new QLabel(ReportTexts::text(ReportTextId::ZoomLabel)));
    actions->addWidget(m_zoom);

    m_hint = new QLabel;
    // The hint gives way to the buttons on a small screen (its whole text in its tooltip): the
    // window's smallest width is not the hint's.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_hint->setMinimumWidth(0);
    m_modified = new QLabel;
    auto *buttons = new QDialogButtonBox;
    QPushButton *close =
        buttons->addButton(ReportTexts::text(ReportTextId::Close), QDialogButtonBox::AcceptRole);
    // With auto-default off, Return does not press Close; keyPressEvent also swallows Return and
    // Enter.
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_hint, 1);
    bottom->addWidget(m_modified);
    bottom->addWidget(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addWidget(tools);
    layout->addWidget(actions);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    // A double-click adds the field by the name stored under UserRole, not by the caption shown in
    // the list.
    connect(m_fieldList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        addFieldToDetail(item->data(Qt::UserRole).toString());
    });
    connect(&m_model, &DesignerModel::selectionChanged, this, &ReportDesigner::refreshProperties);
    // A layout change can add or remove bands and groups, so the band toggles and group actions
    // are refreshed here as well as the panel.
    connect(&m_model, &DesignerModel::layoutChanged, this, [this] {
        refreshProperties();
        refreshReportActions();
    });
    connect(&m_model, &DesignerModel::modifiedChanged, this, [this](bool modified) {
        m_modified->setText(modified ? ReportTexts::text(ReportTextId::Modified) : QString());
    });
    // The band clicked on the canvas becomes m_band. currentBand uses it when nothing is selected,
    // and the group actions use its group index.
    connect(m_canvas, &DesignerCanvas::bandActivated, this, [this](BandRef band) {
        m_band = band;
        refreshProperties();
        refreshReportActions();
    });
    // Once the element has been placed, the placing hint is cleared.
    connect(m_canvas, &DesignerCanvas::insertDone, this, [this] { showHint(QString()); });
    // These calls make the widgets match the model before the first signal arrives.
    showHint(ReportTexts::text(ReportTextId::StartHint));
    refreshProperties();
    refreshReportActions();
}

void ReportDesigner::buildMenus(QMenu *file, QMenu *edit, QMenu *insert, QMenu *report)
{
    QAction *open = file->addAction(ReportTexts::text(ReportTextId::OpenTemplateAction));
    connect(open, &QAction::triggered, this, [this] {
        // A cancelled dialog gives an empty path and does nothing. A failed load shows the
        // loader's error text, and the model is left as it was.
        const QString path = QFileDialog::getOpenFileName(
            this, ReportTexts::text(ReportTextId::OpenTemplate), QString(),
            ReportTexts::text(ReportTextId::TemplateFilter));
        QString error;
        if (!path.isEmpty() && !openFile(path, &error))
            QMessageBox::warning(this, ReportTexts::text(ReportTextId::DesignerTitle), error);
    });
    QAction *saveAs = file->addAction(ReportTexts::text(ReportTextId::SaveTemplateAction));
    connect(saveAs, &QAction::triggered, this, [this] {
        QString path = QFileDialog::getSaveFileName(
            this, ReportTexts::text(ReportTextId::SaveTemplate), QString(),
            ReportTexts::text(ReportTextId::TemplateFilter));
        if (path.isEmpty())
            return;
        // The extension is added only when it is missing, ignoring case: "Sales.RTM" is kept as it
        // is, and "Sales" becomes "Sales.rtm".
        if (!path.endsWith(QStringLiteral(".rtm"), Qt::CaseInsensitive))
            path += QStringLiteral(".rtm");
        QString error;
        if (!saveFile(path, &error))
            QMessageBox::warning(this, ReportTexts::text(ReportTextId::DesignerTitle), error);
    });
    file->addSeparator();
    connect(file->addAction(ReportTexts::text(ReportTextId::CloseAction)), &QAction::triggered,
            this, &QDialog::accept);

    // Fixed captions; what would be undone shows in the tooltip.
    QUndoStack *stack = m_model.undoStack();
    // The action starts disabled. It follows the stack's canUndoChanged from then on, and its
    // tooltip shows the stack's undo text, which is the caption passed to change() or to the
    // model.
    QAction *undo = new QAction(ReportTexts::text(ReportTextId::Undo), this);
    undo->setShortcut(QKeySequence::Undo);
    undo->setEnabled(false);
    connect(undo, &QAction::triggered, stack, &QUndoStack::undo);
    connect(stack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(stack, &QUndoStack::undoTextChanged, undo, [undo](const QString &text) {
        undo->setToolTip(ReportTexts::text(ReportTextId::UndoTip).arg(text));
    });
    QAction *redo = new QAction(ReportTexts::text(ReportTextId::Redo), this);
    redo->setShortcut(QKeySequence::Redo);
    redo->setEnabled(false);
    connect(redo, &QAction::triggered, stack, &QUndoStack::redo);
    connect(stack, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    connect(stack, &QUndoStack::redoTextChanged, redo, [redo](const QString &text) {
        redo->setToolTip(ReportTexts::text(ReportTextId::RedoTip).arg(text));
    });
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
    QAction *remove = edit->addAction(ReportTexts::text(ReportTextId::Delete));
    remove->setToolTip(ReportTexts::text(ReportTextId::DeleteTip));
    // Delete acts on whatever the model has selected, whether the selection was made on the canvas
    // or otherwise.
    connect(remove, &QAction::triggered, this, [this] { m_model.deleteSelection(); });
    const std::pair<AlignEdge, ReportTextId> aligns[] = {
        {AlignEdge::Left, ReportTextId::AlignLeft},
        {AlignEdge::Right, ReportTextId::AlignRight},
        {AlignEdge::Top, ReportTextId::AlignTop},
        {AlignEdge::Bottom, ReportTextId::AlignBottom},
        {AlignEdge::HCenter, ReportTextId::AlignCenter},
        {AlignEdge::SameWidth, ReportTextId::SameWidth},
        {AlignEdge::SameHeight, ReportTextId::SameHeight},
    };
    edit->addSeparator();
    // Each action passes its own edge to alignSelection; the edge is captured by value, since the
    // array is local to this method.
    for (const auto &[edge, caption] : aligns) {
        QAction *a = edit->addAction(ReportTexts::text(caption));
        a->setToolTip(ReportTexts::text(ReportTextId::AlignTip));
        connect(a, &QAction::triggered, this, [this, e = edge] { m_model.alignSelection(e); });
    }

    for (const InsertTool &tool : kTools) {
        QAction *a = insert->addAction(ReportTexts::text(tool.caption));
        a->setToolTip(ReportTexts::text(tool.hint));
        connect(a, &QAction::triggered, this, [this, k = tool.kind] { startInsert(k); });
    }

    // The triggered(bool) signal carries the new check state to setBandEnabled.
    // refreshReportActions sets the check state from the layout with setChecked, which does not
    // emit triggered, so that refresh causes no new edit.
    auto bandToggle = [&](ReportTextId caption, BandKind kind) {
        QAction *a = report->addAction(ReportTexts::text(caption));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this,
                [this, kind](bool on) { m_model.setBandEnabled(kind, on); });
        return a;
    };
    m_title = bandToggle(ReportTextId::TitleBandAction, BandKind::Title);
    m_pageHeader = bandToggle(ReportTextId::PageHeaderAction, BandKind::PageHeader);
    m_pageFooter = bandToggle(ReportTextId::PageFooterAction, BandKind::PageFooter);
    m_summary = bandToggle(ReportTextId::SummaryBandAction, BandKind::Summary);
    report->addSeparator();
    connect(report->addAction(ReportTexts::text(ReportTextId::GroupByAction)), &QAction::triggered,
            this, [this] {
                // Offers the source's field names, with the first one preselected and the list not
                // editable. Nothing happens when the source has no fields or the user cancels.
                QStringList names;
                for (const SourceField &f : m_model.fields())
                    names.append(f.name);
                if (names.isEmpty())
                    return;
                bool ok = false;
                const QString field = QInputDialog::getItem(
                    this, ReportTexts::text(ReportTextId::GroupByTitle),
                    ReportTexts::text(ReportTextId::GroupByLabel), names, 0, false, &ok);
                if (ok)
                    m_model.addGroup(field);
            });
    // Both group actions work on m_band.group, the group of the band last activated on the canvas.
    // They are enabled only while that index is a valid group, as set by refreshReportActions.
    m_groupNewPage = report->addAction(ReportTexts::text(ReportTextId::GroupNewPageAction));
    m_groupNewPage->setCheckable(true);
    connect(m_groupNewPage, &QAction::triggered, this,
            [this](bool on) { m_model.setGroupNewPage(m_band.group, on); });
    m_removeGroup = report->addAction(ReportTexts::text(ReportTextId::RemoveGroupAction));
    connect(m_removeGroup, &QAction::triggered, this, [this] {
        // After a removal, the old group index no longer names that group, so m_band falls back to
        // the detail band.
        if (m_model.removeGroup(m_band.group))
            m_band = {BandKind::Detail, -1};
    });
    report->addSeparator();
    connect(report->addAction(ReportTexts::text(ReportTextId::ColumnsAction)), &QAction::triggered,
            this, [this] {
                bool ok = false;
                // Asks for 1 to 10 columns, starting from the current count. With more than one
                // column, the gap is at least 2.5 mm and a larger gap is kept: gap 0 with 3
                // columns gives 2.5, and gap 4 stays 4. A single column gets gap 0.
                const int n = QInputDialog::getInt(this, ReportTexts::text(ReportTextId::Columns),
                                                   ReportTexts::text(ReportTextId::ColumnsLabel),
                                                   m_model.layout().columns, 1, 10, 1, &ok);
                if (ok)
                    m_model.setColumns(n, n > 1 ? std::max(2.5, m_model.layout().columnGap) : 0);
            });
    connect(report->addAction(ReportTexts::text(ReportTextId::AutoListAction)), &QAction::triggered,
            this, [this] {
                // The model's fields are wrapped in ReportRows, and the whole layout is replaced
                // by makeDefaultLayout's result.
                ReportRows fields(m_model.fields());
                m_model.replaceLayout(makeDefaultLayout(fields),
                                      ReportTexts::text(ReportTextId::AutoList));
            });
}

QWidget *ReportDesigner::buildProperties()
{
    auto *panel = new QWidget;
    auto *outer = new QVBoxLayout(panel);

    auto *bandBox = new QGroupBox(ReportTexts::text(ReportTextId::BandBox));
    auto *bandForm = new QFormLayout(bandBox);
    m_bandName = new QLabel;
    // The band height ranges from 0 to 280 mm. refreshProperties raises the minimum for the detail
    // band.
    m_bandHeight = mmBox(280);
    bandForm->addRow(m_bandName);
    bandForm->addRow(ReportTexts::text(ReportTextId::HeightLabel), m_bandHeight);
    outer->addWidget(bandBox);
    // The guard keeps refreshProperties' own setValue from being sent back as a height change.
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_updating)
            m_model.setBandHeight(currentBand(), v);
    });

    auto *elementBox = new QGroupBox(ReportTexts::text(ReportTextId::ElementBox));
    m_elementBox = elementBox;
    auto *form = new QFormLayout(elementBox);
    m_text = new QLineEdit;
    m_text->setToolTip(ReportTexts::text(ReportTextId::TextTip));
    m_field = new QComboBox;
    m_format = new QComboBox;
    for (const auto &[format, name] : kFormatNames)
        m_format->addItem(ReportTexts::text(name), int(format));
    m_font = new QFontComboBox;
    // Font sizes range from 4 to 72. Like the mm boxes, this box uses a decimal comma and no
    // keyboard tracking, so one typed size is one undo step.
    m_size = new QDoubleSpinBox;
    m_size->setRange(4, 72);
    m_size->setDecimals(1);
    m_size->setKeyboardTracking(false);
    m_size->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    m_bold = new QCheckBox(ReportTexts::text(ReportTextId::Bold));
    m_italic = new QCheckBox(ReportTexts::text(ReportTextId::Italic));
    m_underline = new QCheckBox(ReportTexts::text(ReportTextId::Underline));
    auto *styles = new QHBoxLayout;
    styles->addWidget(m_bold);
    styles->addWidget(m_italic);
    styles->addWidget(m_underline);
    m_align = new QComboBox;
    m_align->addItem(ReportTexts::text(ReportTextId::Left), int(Qt::AlignLeft));
    m_align->addItem(ReportTexts::text(ReportTextId::Center), int(Qt::AlignHCenter));
    m_align->addItem(ReportTexts::text(ReportTextId::Right), int(Qt::AlignRight));
    m_wrap = new QCheckBox(ReportTexts::text(ReportTextId::WordWrap));
    m_autoHeight = new QCheckBox(ReportTexts::text(ReportTextId::AutoHeight));
    // Position and size go up to 400 mm. The pen goes up to 5 mm, with two decimals and 0.1 mm
    // steps.
    m_x = mmBox(400);
    m_y = mmBox(400);
    m_w = mmBox(400);
    m_h = mmBox(400);
    m_pen = mmBox(5);
    m_pen->setDecimals(2);
    m_pen->setSingleStep(0.1);
    form->addRow(ReportTexts::text(ReportTextId::TextLabel), m_text);
    form->addRow(ReportTexts::text(ReportTextId::FieldLabel), m_field);
    form->addRow(ReportTexts::text(ReportTextId::FormatLabel), m_format);
    form->addRow(ReportTexts::text(ReportTextId::FontLabel), m_font);
    form->addRow(ReportTexts::text(ReportTextId::SizeLabel), m_size);
    form->addRow(styles);
    form->addRow(ReportTexts::text(ReportTextId::AlignmentLabel), m_align);
    form->addRow(m_wrap);
    form->addRow(m_autoHeight);
    form->addRow(ReportTexts::text(ReportTextId::LeftLabel), m_x);
    form->addRow(ReportTexts::text(ReportTextId::TopLabel), m_y);
    form->addRow(ReportTexts::text(ReportTextId::WidthLabel), m_w);
    form->addRow(ReportTexts::text(ReportTextId::HeightLabel), m_h);
    form->addRow(ReportTexts::text(ReportTextId::PenLabel), m_pen);
    outer->addWidget(elementBox);
    outer->addStretch(1);

    // editingFinished gives one change per finished edit, not one per keystroke.
    connect(m_text, &QLineEdit::editingFinished, this, [this] {
        const QString t = m_text->text();
        change([t](ReportElement &e) { e.text = t; }, ReportTexts::text(ReportTextId::ChangeText));
    });
    // activated fires only on the user's choice, not on refreshProperties' setCurrentIndex. The
    // font, spin box and check box signals below also fire on programmatic changes and rely on
    // change()'s m_updating guard.
    connect(m_field, &QComboBox::activated, this, [this] {
        const QString f = m_field->currentData().toString();
        change([f](ReportElement &e) { e.field = f; },
               ReportTexts::text(ReportTextId::ChangeField));
    });
    connect(m_format, &QComboBox::activated, this, [this] {
        const auto f = DisplayFormat(m_format->currentData().toInt());
        change([f](ReportElement &e) { e.format = f; },
               ReportTexts::text(ReportTextId::ChangeFormat));
    });
    connect(m_font, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
        const QString family = font.family();
        change([family](ReportElement &e) { e.fontFamily = family; },
               ReportTexts::text(ReportTextId::ChangeFont));
    });
    connect(m_size, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        change([v](ReportElement &e) { e.fontSize = v; },
               ReportTexts::text(ReportTextId::ChangeFontSize));
    });
    // Binds a check box to a bool member of ReportElement through a pointer to member. The undo
    // caption is the check box's own caption, except for auto height, which has its own text.
    auto flag = [this](QCheckBox *check, bool ReportElement::*member, const QString &what) {
        connect(check, &QCheckBox::toggled, this, [this, member, what](bool on) {
            change([member, on](ReportElement &e) { e.*member = on; }, what);
        });
    };
    flag(m_bold, &ReportElement::bold, ReportTexts::text(ReportTextId::Bold));
    flag(m_italic, &ReportElement::italic, ReportTexts::text(ReportTextId::Italic));
    flag(m_underline, &ReportElement::underline, ReportTexts::text(ReportTextId::Underline));
    flag(m_wrap, &ReportElement::wordWrap, ReportTexts::text(ReportTextId::WordWrap));
    flag(m_autoHeight, &ReportElement::autoHeight,
         ReportTexts::text(ReportTextId::ChangeAutoHeight));
    connect(m_align, &QComboBox::activated, this, [this] {
        const Qt::Alignment h = Qt::Alignment(m_align->currentData().toInt());
        // Only the horizontal bits are replaced, and the vertical ones are kept:
        // AlignRight|AlignVCenter with Center chosen becomes AlignHCenter|AlignVCenter.
        change([h](ReportElement &e) { e.alignment = h | (e.alignment & Qt::AlignVertical_Mask); },
               ReportTexts::text(ReportTextId::ChangeAlignment));
    });
    // The which index means 0 left, 1 top, 2 width and 3 height. moveLeft and moveTop keep the
    // size, while setWidth and setHeight keep the top-left corner. All four changes share one undo
    // caption.
    auto geometry = [this](QDoubleSpinBox *spin, int which) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, which](double v) {
            change(
                [which, v](ReportElement &e) {
                    switch (which) {
                    case 0:
                        e.rect.moveLeft(v);
                        break;
                    case 1:
                        e.rect.moveTop(v);
                        break;
                    case 2:
                        e.rect.setWidth(v);
                        break;
                    default:
                        e.rect.setHeight(v);
                        break;
                    }
                },
                ReportTexts::text(ReportTextId::ChangePosition));
        });
    };
    geometry(m_x, 0);
    geometry(m_y, 1);
    geometry(m_w, 2);
    geometry(m_h, 3);
    connect(m_pen, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        change([v](ReportElement &e) { e.penWidth = v; },
               ReportTexts::text(ReportTextId::ChangePen));
    });
    // The minimum width keeps the form's labels and boxes from being cut when the splitter is
    // dragged.
    panel->setMinimumWidth(290);
    return panel;
}

void ReportDesigner::setSettings(const SettingsAccess &settings)
{
    m_settings = settings;
    // Without a read function nothing is restored, but the settings are still kept so that done
    // can write them.
    if (!m_settings.read)
        return;
    bool ok = false;
    const double stored = m_settings.read(QStringLiteral("Zoom")).toDouble(&ok);
    // The zoom is restored only when the stored text parses as a number equal to an item's factor:
    // "1.25" picks 125 %, and "1.3" leaves the current zoom as it is.
    const int zoom = ok ? m_zoom->findData(stored) : -1;
    if (zoom >= 0)
        m_zoom->setCurrentIndex(zoom);
    const QString panels = m_settings.read(QStringLiteral("Panels"));
    if (!panels.isEmpty())
        m_splitter->restoreState(QByteArray::fromBase64(panels.toLatin1()));
}

// Accept and reject both end in done, so the zoom and panel sizes are saved however the dialog is
// closed, as long as a write function was given.
void ReportDesigner::done(int result)
{
    if (m_settings.write) {
        m_settings.write(QStringLiteral("Zoom"), QString::number(m_zoom->currentData().toDouble()));
        m_settings.write(QStringLiteral("Panels"),
                         QString::fromLatin1(m_splitter->saveState().toBase64()));
    }
    QDialog::done(result);
}

void ReportDesigner::keyPressEvent(QKeyEvent *event)
{
    // The fields have taken the value already; the dialog's default button must not close it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Does nothing while m_updating is set, so values that refreshProperties puts into the widgets are
// not recorded as edits. Otherwise fn goes to changeSelection, with what as the edit's caption.
void ReportDesigner::change(const std::function<void(ReportElement &)> &fn, const QString &what)
{
    if (!m_updating)
        m_model.changeSelection(fn, what);
}

// m_band is reset because the new layout may not have the group the old m_band pointed at.
void ReportDesigner::setReport(const ReportLayout &layout)
{
    m_model.setLayout(layout);
    m_band = {BandKind::Detail, -1};
}

void ReportDesigner::setFields(const ReportSource &source)
{
    m_model.setFields(source);
    refreshFields();
}

void ReportDesigner::refreshFields()
{
    // The flag is set while the combo is cleared and refilled, so its change signals make no
    // edits.
    m_updating = true;
    m_fieldList->clear();
    m_field->clear();
    // The first entry is empty, and findData falls back to it for an element whose field is not in
    // the source.
    m_field->addItem(QString(), QString());
    for (const SourceField &f : m_model.fields()) {
        // The caption is shown next to the name only when it differs: a caption "Customer" for the
        // field "cust" lists as "Customer (cust)".
        auto *item = new QListWidgetItem(f.caption.isEmpty() || f.caption == f.name
                                             ? f.name
                                             : QStringLiteral("%1 (%2)").arg(f.caption, f.name));
        item->setData(Qt::UserRole, f.name);
        m_fieldList->addItem(item);
        m_field->addItem(f.name, f.name);
    }
    m_updating = false;
}

bool ReportDesigner::openFile(const QString &path, QString *error)
{
    // Loading into a local layout means a failed load leaves the model untouched; only a
    // successful one replaces it.
    ReportLayout layout;
    if (!loadTemplate(path, &layout, error))
        return false;
    m_model.replaceLayout(layout, ReportTexts::text(ReportTextId::OpenTemplate));
    return true;
}

bool ReportDesigner::saveFile(const QString &path, QString *error)
{
    return saveTemplate(path, m_model.layout(), error);
}

QString ReportDesigner::currentField() const
{
    const QListWidgetItem *item = m_fieldList->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

BandRef ReportDesigner::currentBand() const
{
    // The band of the first selected element comes first. Otherwise m_band is used while the
    // layout still has that band, and the detail band (group -1) is the last fallback.
    if (!m_model.selection().isEmpty())
        if (const auto loc = m_model.find(m_model.selection().first()))
            return loc->band;
    return m_model.layout().band(m_band) ? m_band : BandRef{BandKind::Detail, -1};
}

void ReportDesigner::showHint(const QString &text)
{
    m_hint->setText(text);
    m_hint->setToolTip(text);
}

void ReportDesigner::startInsert(ElementKind kind)
{
    const QString field = currentField();
    // Field and sum elements need a field chosen in the list first. Without one, only the hint
    // changes and the canvas stays in its current mode.
    if ((kind == ElementKind::Field || kind == ElementKind::Sum) && field.isEmpty()) {
        showHint(ReportTexts::text(ReportTextId::ChooseFieldFirst));
        return;
    }
    if (kind == ElementKind::Picture) {
        const QString path =
            QFileDialog::getOpenFileName(this, ReportTexts::text(ReportTextId::PictureTitle),
                                         QString(), ReportTexts::text(ReportTextId::PictureFilter));
        if (path.isEmpty())
            return;
        // A file that heldFileRefusal refuses is reported with its reason and not read.
        if (const QString why = kv::heldFileRefusal(path); !why.isEmpty()) {
            QMessageBox::warning(this, ReportTexts::text(ReportTextId::DesignerTitle), why);
            return;
        }
        const QImage image(path);
        if (image.isNull()) {
            QMessageBox::warning(this, ReportTexts::text(ReportTextId::DesignerTitle),
                                 ReportTexts::text(ReportTextId::PictureUnreadable));
            return;
        }
        // The image is re-encoded as PNG into the element's own picture bytes, so the element
        // holds the image data rather than the path it came from.
        ReportElement e = defaultElement(ElementKind::Picture);
        QBuffer buf(&e.picture);
        buf.open(QIODevice::WriteOnly);
        image.save(&buf, "PNG");
        m_canvas->setInsertPrototype(e);
    } else {
        m_canvas->setInsertKind(kind, field);
    }
    // The canvas takes focus so the element can be placed there right away.
    m_canvas->setFocus();
    showHint(ReportTexts::text(ReportTextId::PlaceHint));
}

void ReportDesigner::addFieldToDetail(const QString &field)
{
    // Next to the rightmost element of the detail, or below when the line is full.
    const ReportLayout &l = m_model.layout();
    // x is 2 mm to the right of the rightmost edge in the detail band, or 0 when the detail is
    // empty. It is kept at least 10 mm inside the column: with a right edge of 50, x is 52; with a
    // column width of 190 and a right edge of 185, x is min(187, 180) = 180.
    double right = 0;
    for (const ReportElement &e : l.detail.elements)
        right = std::max(right, e.rect.right());
    const double x = right > 0 ? right + 2 : 0;
    m_model.addField({BandKind::Detail, -1}, field, QPointF(std::min(x, l.columnWidth() - 10), 0),
                     l.columns == 1);
}

void ReportDesigner::refreshReportActions()
{
    const ReportLayout &l = m_model.layout();
    m_title->setChecked(l.title.enabled);
    m_summary->setChecked(l.summary.enabled);
    m_pageHeader->setChecked(l.pageHeader.enabled);
    m_pageFooter->setChecked(l.pageFooter.enabled);
    // The range check comes before groups[m_band.group] is indexed, and the && stops an invalid
    // index from reaching it.
    const bool group = m_band.group >= 0 && m_band.group < l.groups.size();
    m_removeGroup->setEnabled(group);
    m_groupNewPage->setEnabled(group);
    m_groupNewPage->setChecked(group && l.groups[m_band.group].newPage);
}

void ReportDesigner::refreshProperties()
{
    m_updating = true;
    const BandRef band = currentBand();
    const ReportLayout &l = m_model.layout();
    m_bandName->setText(bandTitle(l, band));
    // Every row of the detail takes its own height: it cannot be 0.
    m_bandHeight->setMinimum(band.kind == BandKind::Detail ? kMinDetailHeight : 0);
    // The height is set only when the band exists in the layout.
    if (const ReportBand *b = l.band(band))
        m_bandHeight->setValue(b->height);
    // Only the first selected element fills the panel. With several elements selected, the panel
    // shows the first, while edits still go to the whole selection through changeSelection.
    const ReportElement *e =
        m_model.selection().isEmpty() ? nullptr : m_model.element(m_model.selection().first());
    m_elementBox->setEnabled(e != nullptr);
    m_elementBox->setTitle(e ? ReportTexts::text(ReportTextId::ElementBoxOf).arg(kindName(e->kind))
                             : ReportTexts::text(ReportTextId::ElementBox));
    if (e) {
        m_text->setText(e->text);
        // The text box is editable for text kinds other than PageOfPages.
        m_text->setEnabled(e->isText() && e->kind != ElementKind::PageOfPages);
        const bool hasField = e->kind == ElementKind::Field || e->kind == ElementKind::Sum ||
                              e->kind == ElementKind::Picture;
        m_field->setEnabled(hasField);
        // An element field that is not in the combo (findData gives -1) shows as the empty first
        // entry.
        m_field->setCurrentIndex(std::max(0, m_field->findData(e->field)));
        m_format->setEnabled(e->kind == ElementKind::Field || e->kind == ElementKind::Sum);
        m_format->setCurrentIndex(std::max(0, m_format->findData(int(e->format))));
        m_font->setCurrentFont(QFont(e->fontFamily));
        m_size->setValue(e->fontSize);
        m_bold->setChecked(e->bold);
        m_italic->setChecked(e->italic);
        m_underline->setChecked(e->underline);
        // The index follows the item order of m_align (Left 0, Center 1, Right 2). AlignHCenter is
        // tested first, and any other value shows as Left.
        const int h = e->alignment & Qt::AlignHCenter ? 1 : e->alignment & Qt::AlignRight ? 2 : 0;
        m_align->setCurrentIndex(h);
        m_wrap->setChecked(e->wordWrap);
        m_autoHeight->setChecked(e->autoHeight);
        m_x->setValue(e->rect.x());
        m_y->setValue(e->rect.y());
        m_w->setValue(e->rect.width());
        m_h->setValue(e->rect.height());
        m_pen->setValue(e->penWidth);
        // The pen width applies only to kinds that are not text.
        m_pen->setEnabled(!e->isText());
    }
    m_updating = false;
}

} // namespace kv::report
