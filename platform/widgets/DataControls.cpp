#include "platform/widgets/DataControls.h"

#include "platform/core/SpanishFormat.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/LookupCombo.h"
#include "platform/widgets/TimeField.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace kv
{

namespace
{
// Marks a text field bound to an amount.
constexpr const char *kAmountProperty = "kvAmount";
std::function<void(const QString &)> &errorHandler()
{
    static std::function<void(const QString &)> h;
    return h;
}
void report(const QString &m)
{
    if (errorHandler())
        errorHandler()(m);
}
} // namespace

namespace
{
bool layoutHolds(const QLayoutItem *item, const QWidget *w)
{
    if (!item)
        return false;
    if (item->widget() == w)
        return true;
    if (const QLayout *l = const_cast<QLayoutItem *>(item)->layout())
        for (int i = 0; i < l->count(); ++i)
            if (layoutHolds(l->itemAt(i), w))
                return true;
    return false;
}

QString plainCaption(QString text)
{
    text.remove(u'&');
    text = text.trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}
} // namespace

QString controlLabel(const QWidget *w)
{
    if (!w)
        return {};
    // A label that names the control as its buddy.
    if (const QWidget *win = w->window())
        for (const QLabel *l : win->findChildren<QLabel *>())
            if (l->buddy() == w && !l->text().isEmpty())
                return plainCaption(l->text());
    // The caption of the form row that holds the control, alone or beside other widgets.
    if (const QWidget *parent = w->parentWidget())
        for (const QFormLayout *f : parent->findChildren<QFormLayout *>())
            for (int row = 0; row < f->rowCount(); ++row)
                if (layoutHolds(f->itemAt(row, QFormLayout::FieldRole), w))
                    if (const QLayoutItem *li = f->itemAt(row, QFormLayout::LabelRole))
                        if (const auto *l = qobject_cast<const QLabel *>(li->widget()))
                            return plainCaption(l->text());
    // A label just before the control in a row or column of boxes, or in the grid cell above
    // it or to its left.
    if (const QWidget *parent = w->parentWidget())
        for (const QLayout *lay : parent->findChildren<QLayout *>()) {
            const int at = lay->indexOf(const_cast<QWidget *>(w));
            if (at < 0)
                continue;
            auto labelAt = [](const QLayoutItem *li) -> const QLabel * {
                return li ? qobject_cast<const QLabel *>(li->widget()) : nullptr;
            };
            if (const auto *grid = qobject_cast<const QGridLayout *>(lay)) {
                int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
                grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
                for (const QLabel *l :
                     {row > 0 ? labelAt(grid->itemAtPosition(row - 1, column)) : nullptr,
                      column > 0 ? labelAt(grid->itemAtPosition(row, column - 1)) : nullptr})
                    if (l && !l->text().isEmpty())
                        return plainCaption(l->text());
            } else if (qobject_cast<const QBoxLayout *>(lay) && at > 0) {
                if (const QLabel *l = labelAt(lay->itemAt(at - 1)); l && !l->text().isEmpty())
                    return plainCaption(l->text());
            }
        }
    // A check box or button says what it is itself.
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        return plainCaption(b->text());
    return {};
}

void showControl(QWidget *w, const QWidget *within)
{
    if (!w)
        return;
    // The pages on the way to the control are turned to it.
    for (QWidget *child = w, *p = w->parentWidget(); p && child != within && !child->isWindow();
         child = p, p = p->parentWidget())
        if (auto *pages = qobject_cast<QStackedWidget *>(p)) {
            if (auto *tabs = qobject_cast<QTabWidget *>(pages->parentWidget()))
                tabs->setCurrentWidget(child);
            else
                pages->setCurrentWidget(child);
        }
    w->setFocus(Qt::OtherFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->selectAll();
    else if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        memo->selectAll();
}

void reportInputError(const QString &message)
{
    report(message);
}

QString fieldMessage(const QString &message, const QWidget *w, const QString &preposition)
{
    const QString label = controlLabel(w);
    return label.isEmpty() ? message
                           : QStringLiteral("%1 %2 el campo %3.").arg(message, preposition, label);
}

TypedKind typedKindOf(const QWidget *w)
{
    if (qobject_cast<const NullableDateEdit *>(w))
        return TypedKind::Date;
    if (qobject_cast<const TimeEdit *>(w))
        return TypedKind::Time;
    if (const auto *l = qobject_cast<const LookupCombo *>(w); l && l->isEditable())
        return TypedKind::Lookup;
    if (qobject_cast<const QLineEdit *>(w) && w->property(kAmountProperty).toBool())
        return TypedKind::Amount;
    return TypedKind::None;
}

bool takeTypedValues(QWidget *within)
{
    QWidget *refused = nullptr;
    for (TypedValueEdit *d : within->findChildren<TypedValueEdit *>())
        if (!d->commitText() && !refused)
            refused = d;
    for (LookupCombo *l : within->findChildren<LookupCombo *>())
        if (!l->commitText() && !refused)
            refused = l;
    // A cell of a grid being edited: its text is taken as leaving the cell would.
    for (DataGrid *g : within->findChildren<DataGrid *>())
        if (g->hasOpenEditor() && !g->commitEditor() && !refused)
            refused = QApplication::focusWidget() && g->isAncestorOf(QApplication::focusWidget())
                          ? QApplication::focusWidget()
                          : g;
    if (refused)
        showControl(refused, within); // the user mends it there
    return !refused;
}

void discardTypedValues(QWidget *within)
{
    for (TypedValueEdit *d : within->findChildren<TypedValueEdit *>())
        d->revertText();
    for (LookupCombo *l : within->findChildren<LookupCombo *>())
        if (l->isEditable())
            l->revertText();
}

void followTyping(QWidget *within, const std::function<void()> &started)
{
    for (TypedValueEdit *d : within->findChildren<TypedValueEdit *>())
        QObject::connect(d, &QLineEdit::textEdited, within, [started] { started(); });
    for (LookupCombo *l : within->findChildren<LookupCombo *>())
        if (l->lineEdit())
            QObject::connect(l->lineEdit(), &QLineEdit::textEdited, within,
                             [started] { started(); });
}

namespace
{
// Ctrl+Tab, which a memo moving on with Tab would not type, types the tab character.
class PageKeysPass : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() != Qt::Key_Tab && ke->key() != Qt::Key_Backtab)
            return QObject::eventFilter(watched, event);
        // Not claimed: the window's pages take Ctrl+Tab, and where there are none it does
        // nothing here. Tab and Shift+Tab move on (tabChangesFocus); no tab is ever typed.
        if (event->type() == QEvent::ShortcutOverride)
            return false;
        if (ke->modifiers() & Qt::ControlModifier) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

namespace
{

// Shows a memo too long to edit in a form: its text in display lines of at most kLineChars
// characters (broken after a blank where there is one), with a notice before it, the beginning
// at once and the rest a slice at a time while the window answers. A text of millions of
// characters in one paragraph would take the window minutes to lay out, and again at every
// change of its width.
class LongMemoView : public QObject
{
public:
    static constexpr qsizetype kLineChars = 2000;
    static constexpr qsizetype kFirstChars = 40000;
    static constexpr qint64 kSliceMs = 8;

    static void show(QPlainTextEdit *w, const QString &text)
    {
        stop(w);
        auto *view = new LongMemoView(w, text);
        view->setObjectName(objectNameText());
        if (!w->property(kShownLong).toBool())
            w->setProperty(kWasReadOnly, w->isReadOnly());
        w->setProperty(kShownLong, true);
        w->setReadOnly(true);
        w->document()->setUndoRedoEnabled(false);
        const QString notice =
            QStringLiteral("[Texto de %1 caracteres: es demasiado largo para modificarlo aquí y "
                           "se muestra solo para leerlo.]")
                .arg(formatCount(text.size()));
        w->setToolTip(notice);
        w->setPlainText(notice + QStringLiteral("\n\n") + view->take(kFirstChars));
        if (view->m_at < view->m_text.size())
            view->m_timer.start();
        else
            delete view;
    }
    // Back to an editable memo as it was before.
    static void end(QPlainTextEdit *w)
    {
        if (!w->property(kShownLong).toBool())
            return;
        stop(w);
        w->setProperty(kShownLong, false);
        w->setReadOnly(w->property(kWasReadOnly).toBool());
        w->setToolTip(QString());
        w->document()->setUndoRedoEnabled(true);
    }
    static void stop(QPlainTextEdit *w)
    {
        delete w->findChild<LongMemoView *>(objectNameText(), Qt::FindDirectChildrenOnly);
    }
    static bool stillComing(const QPlainTextEdit *w)
    {
        return w->findChild<LongMemoView *>(objectNameText(), Qt::FindDirectChildrenOnly);
    }

private:
    static constexpr const char *kShownLong = "kvLongMemo";
    static constexpr const char *kWasReadOnly = "kvLongMemoWasReadOnly";

    LongMemoView(QPlainTextEdit *w, const QString &text) : QObject(w), m_edit(w), m_text(text)
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &LongMemoView::slice);
    }
    static QString objectNameText() { return QStringLiteral("kvLongMemoView"); }

    // The next characters of the text, up to about `chars`, as display lines.
    QString take(qsizetype chars)
    {
        QString out;
        const qsizetype end = std::min(m_text.size(), m_at + chars);
        while (m_at < end) {
            qsizetype lineEnd = m_text.indexOf(u'\n', m_at);
            if (lineEnd < 0 || lineEnd - m_at > kLineChars) {
                lineEnd = std::min(m_text.size(), m_at + kLineChars);
                if (lineEnd < m_text.size()) {
                    const qsizetype blank = m_text.lastIndexOf(u' ', lineEnd - 1);
                    if (blank > m_at)
                        lineEnd = blank + 1;
                }
                out += QStringView(m_text).mid(m_at, lineEnd - m_at);
                m_at = lineEnd;
            } else {
                out += QStringView(m_text).mid(m_at, lineEnd - m_at);
                m_at = lineEnd + 1;
            }
            if (m_at < m_text.size())
                out += u'\n';
        }
        return out;
    }
    void slice()
    {
        QElapsedTimer clock;
        clock.start();
        QTextCursor end(m_edit->document());
        end.movePosition(QTextCursor::End);
        while (m_at < m_text.size() && clock.elapsed() < kSliceMs)
            end.insertText(take(kFirstChars / 4));
        if (m_at >= m_text.size())
            deleteLater();
    }

    QPlainTextEdit *m_edit;
    QString m_text;
    qsizetype m_at = 0;
    QTimer m_timer;
};

} // namespace

namespace
{

// The room left in a memo whose column has a size: shown in its lower right corner, and a
// change that would pass the size (a key, a paste, a drop) refused whole with a message naming
// the field, so that nothing is cut in silence nor a character split in two.
class MemoRoom : public QObject
{
public:
    static MemoRoom *find(const QPlainTextEdit *memo)
    {
        // Found by its name: it has no meta-object of its own to be told apart by.
        return static_cast<MemoRoom *>(
            memo->findChild<QObject *>(objectNameText(), Qt::FindDirectChildrenOnly));
    }
    static MemoRoom *of(QPlainTextEdit *memo)
    {
        MemoRoom *room = find(memo);
        return room ? room : new MemoRoom(memo);
    }
    void setSize(int size)
    {
        m_size = size;
        update();
    }
    // The text about to be shown is the field's, not a change of the user's.
    void setLoading(bool on)
    {
        m_loading = on;
        if (!on) {
            m_good = m_memo->toPlainText();
            update();
        }
    }
    int size() const { return m_size; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_memo && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    static QString objectNameText() { return QStringLiteral("kvMemoRoomKeeper"); }
    explicit MemoRoom(QPlainTextEdit *memo) : QObject(memo), m_memo(memo)
    {
        setObjectName(objectNameText());
        m_label = new QLabel(memo);
        m_label->setObjectName(QStringLiteral("kvMemoRoom"));
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_label->setForegroundRole(QPalette::PlaceholderText);
        m_label->hide();
        memo->installEventFilter(this);
        connect(memo, &QPlainTextEdit::textChanged, this, &MemoRoom::changed);
    }
    void changed()
    {
        const QString text = m_memo->toPlainText();
        if (m_loading || m_size <= 0 || m_memo->isReadOnly() || text.size() <= m_size) {
            if (!m_loading)
                m_good = text;
            update();
            return;
        }
        // Refused whole: the text goes back to what it was, the cursor where the change began.
        int at = 0;
        while (at < m_good.size() && at < text.size() && m_good.at(at) == text.at(at))
            ++at;
        {
            const QSignalBlocker block(m_memo);
            m_memo->setPlainText(m_good);
        }
        QTextCursor c = m_memo->textCursor();
        c.setPosition(std::min<int>(at, int(m_good.size())));
        m_memo->setTextCursor(c);
        update();
        const QString label = controlLabel(m_memo);
        reportInputError(
            QStringLiteral(
                "%1 admite como mucho %2 caracteres: lo escrito de más no se ha añadido.")
                .arg(label.isEmpty() ? QStringLiteral("El campo")
                                     : QStringLiteral("El campo %1").arg(label))
                .arg(m_size));
    }
    void update()
    {
        if (m_size <= 0) {
            m_label->hide();
            return;
        }
        const qsizetype left = std::max<qsizetype>(0, m_size - m_memo->toPlainText().size());
        m_label->setText(left == 1 ? QStringLiteral("Queda 1 carácter")
                                   : QStringLiteral("Quedan %1 caracteres").arg(left));
        m_label->adjustSize();
        m_label->show();
        place();
    }
    void place()
    {
        const QRect r = m_memo->contentsRect();
        m_label->move(r.right() - m_label->width() - 4, r.bottom() - m_label->height() - 2);
        m_label->raise();
    }

    QPlainTextEdit *m_memo;
    QLabel *m_label = nullptr;
    QString m_good;
    int m_size = 0;
    bool m_loading = false;
};

} // namespace

int memoRoomLeft(const QPlainTextEdit *memo)
{
    const MemoRoom *room = MemoRoom::find(memo);
    return room && room->size() > 0 ? int(room->size() - memo->toPlainText().size()) : -1;
}

bool memoStillComing(const QPlainTextEdit *memo)
{
    return memo && LongMemoView::stillComing(memo);
}

void moveOnWithTab(QPlainTextEdit *memo)
{
    if (!memo || memo->tabChangesFocus())
        return;
    memo->setTabChangesFocus(true);
    memo->installEventFilter(new PageKeysPass(memo));
}

void spaceFormLabels(QWidget *root)
{
    if (!root)
        return;
    const int gap = root->fontMetrics().horizontalAdvance(QLatin1Char('M'));
    for (QFormLayout *form : root->findChildren<QFormLayout *>())
        if (form->horizontalSpacing() < gap)
            form->setHorizontalSpacing(gap);
}

void DataBinder::setErrorHandler(std::function<void(const QString &)> handler)
{
    errorHandler() = std::move(handler);
}

PictureBox::PictureBox(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(32, 32);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void PictureBox::setData(const QByteArray &bytes)
{
    m_bytes = bytes;
    m_image = QImage::fromData(bytes);
    updatePixmap();
}

void PictureBox::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    updatePixmap();
}

void PictureBox::updatePixmap()
{
    if (m_image.isNull()) {
        setPixmap(QPixmap());
        return;
    }
    QImage img = m_image;
    if (img.width() > width() - 4 || img.height() > height() - 4)
        img = img.scaled(size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(QPixmap::fromImage(img));
}

DataBinder::DataBinder(QObject *parent) : QObject(parent) {}

data::Field *DataBinder::fieldOf(const QString &name) const
{
    return m_ds && m_ds->isActive() ? m_ds->findField(name) : nullptr;
}

void DataBinder::setDataset(data::Dataset *ds)
{
    for (const auto &c : std::as_const(m_conns))
        disconnect(c);
    m_conns.clear();
    m_ds = ds;
    if (ds) {
        m_conns << connect(ds, &data::Dataset::scrolled, this, &DataBinder::refresh);
        m_conns << connect(ds, &data::Dataset::reset, this, &DataBinder::refresh);
        m_conns << connect(ds, &data::Dataset::stateChanged, this, [this](data::DatasetState s) {
            if (s == data::DatasetState::Browse || s == data::DatasetState::Insert)
                refresh();
        });
        m_conns << connect(ds, &data::Dataset::fieldChanged, this, [this](data::Field *f) {
            if (m_loading)
                return;
            for (auto &l : m_links)
                if (!l->dirty && l->field.compare(f->name(), Qt::CaseInsensitive) == 0) {
                    m_loading = true;
                    l->load();
                    m_loading = false;
                }
        });
    }
    refresh();
}

DataBinder::Link &DataBinder::add(QWidget *w, const QString &field, std::function<void()> load,
                                  std::function<QVariant()> read)
{
    auto l = std::make_unique<Link>();
    l->widget = w;
    l->field = field;
    l->load = std::move(load);
    l->read = std::move(read);
    m_links.push_back(std::move(l));
    Link &ref = *m_links.back();
    m_loading = true;
    ref.load();
    m_loading = false;
    return ref;
}

void DataBinder::refresh()
{
    m_loading = true;
    for (auto &l : m_links) {
        l->dirty = false;
        l->refusedValue = QVariant();
        if (l->widget)
            l->load();
    }
    m_loading = false;
}

void DataBinder::userChanged(Link &l)
{
    if (m_loading || !m_ds || !m_ds->isActive())
        return;
    data::Field *f = fieldOf(l.field);
    if (!f || f->isReadOnly())
        return;
    if (!m_ds->isEditing()) {
        try {
            m_ds->edit();
        } catch (const data::DataError &e) {
            report(e.message());
            refresh();
            return;
        } catch (const data::SilentAbort &) {
            refresh();
            return;
        }
    }
    l.dirty = true;
}

bool DataBinder::write(Link &l)
{
    if (!l.dirty || !l.widget)
        return true;
    data::Field *f = fieldOf(l.field);
    if (!f || !m_ds->isEditing()) {
        l.dirty = false;
        return true;
    }
    // A text the control itself refuses (a date, a lookup) stays there to be mended: the field
    // is not given the value the control still holds in its place.
    if (l.commit && !l.commit())
        return false;
    const QVariant typed = l.read();
    // The same text refused again is not told twice: the control is shown again.
    if (l.refusedValue.isValid() && typed == l.refusedValue) {
        emit refused(l.widget);
        return false;
    }
    l.dirty = false;
    l.refusedValue = QVariant();
    try {
        m_loading = true;
        QString label = controlLabel(l.widget);
        f->setValue(typed, label.isEmpty() ? f->displayLabel() : label);
        // A number, an amount or a date is shown again as the field keeps it ("20" becomes
        // "20,00 €") as soon as it is taken.
        // A text is shown as stored too when the field changed it (a line break pasted into a
        // one-line field shows as the blank it became).
        const bool text = f->type() == data::FieldType::Text || f->type() == data::FieldType::Memo;
        if (!text || f->asString() != typed.toString())
            l.load();
        m_loading = false;
        return true;
    } catch (const data::DataError &e) {
        m_loading = false;
        report(e.message());
    } catch (const data::SilentAbort &) {
        m_loading = false;
    }
    if (l.keepTyped) {
        // The text stays as typed, still to be taken, so that the user corrects it; the field
        // keeps its value.
        l.dirty = true;
        l.refusedValue = typed;
    } else {
        m_loading = true;
        l.load();
        m_loading = false;
    }
    emit refused(l.widget);
    return false;
}

bool DataBinder::isDirty() const
{
    for (const auto &l : m_links)
        if (l->dirty && l->widget)
            return true;
    return false;
}

bool DataBinder::flush()
{
    bool ok = true;
    for (auto &l : m_links)
        if (l->commit && l->widget)
            ok = l->commit() && ok;
    for (auto &l : m_links)
        ok = write(*l) && ok;
    return ok;
}

void DataBinder::bindLineEdit(QLineEdit *w, const QString &field)
{
    Link &l = add(
        w, field,
        [this, w, field] {
            data::Field *f = fieldOf(field);
            // An amount shows every decimal it stores (60,0049 €), so that what is charged is
            // what is seen while it is edited.
            w->setText(!f ? QString()
                       : f->type() == data::FieldType::Text || f->type() == data::FieldType::Memo
                           ? f->asString()
                       : f->type() == data::FieldType::Money && !f->isNull() && !f->onGetText
                           ? f->asMoney().toSpanishExact(f->displayFormat().isEmpty())
                           : f->displayText());
            if (f && f->size() > 0 && f->type() == data::FieldType::Text)
                w->setMaxLength(f->size());
            w->setProperty(kAmountProperty, f && f->type() == data::FieldType::Money);
            w->setReadOnly(f && f->isReadOnly());
        },
        [w] { return QVariant(w->text()); });
    l.keepTyped = true;
    connect(w, &QLineEdit::textEdited, this, [this, &l] { userChanged(l); });
    connect(w, &QLineEdit::editingFinished, this, [this, &l] { write(l); });
}

void DataBinder::bindMemo(QPlainTextEdit *w, const QString &field)
{
    Link &l = add(
        w, field,
        [this, w, field] {
            data::Field *f = fieldOf(field);
            if (f)
                f->setMultiLine(true); // typed in a memo: its lines are kept
            const QString text = f ? f->asString() : QString();
            // A column with a size: the memo shows the room left and refuses typing past it.
            MemoRoom *room = MemoRoom::of(w);
            room->setSize(f && f->type() == data::FieldType::Text ? f->size() : 0);
            room->setLoading(true);
            if (text.size() > kMemoEditChars) {
                LongMemoView::show(w, text);
                room->setLoading(false);
                return;
            }
            LongMemoView::end(w);
            w->setPlainText(text);
            room->setLoading(false);
        },
        [w] { return QVariant(w->toPlainText()); });
    l.keepTyped = true;
    moveOnWithTab(w);
    // A memo shown only for reading is never the user's change.
    connect(w, &QPlainTextEdit::textChanged, this, [this, w, &l] {
        if (!w->isReadOnly())
            userChanged(l);
    });
}

void DataBinder::bindCheckBox(QCheckBox *w, const QString &field)
{
    Link &l = add(
        w, field,
        [this, w, field] {
            data::Field *f = fieldOf(field);
            w->setChecked(f && f->asBool());
        },
        [w] { return QVariant(w->isChecked()); });
    connect(w, &QCheckBox::toggled, this, [this, &l] {
        userChanged(l);
        write(l);
    });
}

void DataBinder::bindComboBox(QComboBox *w, const QString &field)
{
    Link &l = add(
        w, field,
        [this, w, field] {
            data::Field *f = fieldOf(field);
            // A lookup over a field that must hold a value refuses to be emptied.
            if (auto *lookup = qobject_cast<LookupCombo *>(w); lookup && f && f->isRequired())
                lookup->setRequired(true);
            const QVariant v = f ? f->value() : QVariant();
            int idx = -1;
            for (int i = 0; i < w->count() && !v.isNull(); ++i) {
                const QVariant d = w->itemData(i);
                if ((d.isValid() ? d.toString() : w->itemText(i)) == v.toString()) {
                    idx = i;
                    break;
                }
            }
            w->setCurrentIndex(idx);
        },
        [w] {
            if (w->currentIndex() < 0)
                return QVariant();
            const QVariant d = w->currentData();
            return d.isValid() ? d : QVariant(w->currentText());
        });
    // A lookup typed into and not yet left takes what its text names before the row is saved.
    if (auto *lookup = qobject_cast<LookupCombo *>(w))
        l.commit = [lookup] { return lookup->commitText(); };
    connect(w, &QComboBox::activated, this, [this, &l] {
        userChanged(l);
        write(l);
    });
}

void DataBinder::bindDateEdit(NullableDateEdit *w, const QString &field)
{
    Link &l = add(
        w, field,
        [this, w, field] {
            data::Field *f = fieldOf(field);
            w->setNullableDate(f ? f->asDate() : QDate());
            if (f && f->isRequired())
                w->setNullable(false);
            w->setReadOnly(f && f->isReadOnly());
        },
        [w] { return w->nullableDate().isValid() ? QVariant(w->nullableDate()) : QVariant(); });
    l.commit = [w] { return w->commitText(); };
    connect(w, &QLineEdit::textEdited, this, [this, &l] { userChanged(l); });
    connect(w, &NullableDateEdit::dateChanged, this, [this, &l] { userChanged(l); });
    connect(w, &QLineEdit::editingFinished, this, [this, &l] { write(l); });
}

void DataBinder::bindPicture(PictureBox *w, const QString &field)
{
    add(
        w, field,
        [this, w, field] {
            data::Field *f = fieldOf(field);
            w->setData(f ? f->asBlob() : QByteArray());
        },
        [w] { return QVariant(w->data()); });
}

} // namespace kv
