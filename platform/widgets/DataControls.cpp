#include "platform/widgets/DataControls.h"

#include "platform/widgets/LookupCombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kv
{

namespace
{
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

void reportInputError(const QString &message)
{
    report(message);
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
    l.dirty = false;
    data::Field *f = fieldOf(l.field);
    if (!f || !m_ds->isEditing())
        return true;
    try {
        m_loading = true;
        f->setValue(l.read());
        // A number, an amount or a date is shown again as the field keeps it ("20" becomes
        // "20,00 €") as soon as it is taken.
        if (f->type() != data::FieldType::Text && f->type() != data::FieldType::Memo)
            l.load();
        m_loading = false;
        return true;
    } catch (const data::DataError &e) {
        m_loading = false;
        report(e.message());
    } catch (const data::SilentAbort &) {
        m_loading = false;
    }
    m_loading = true;
    l.load();
    m_loading = false;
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
            w->setText(f ? (f->type() == data::FieldType::Text || f->type() == data::FieldType::Memo
                                ? f->asString()
                                : f->displayText())
                         : QString());
            if (f && f->size() > 0 && f->type() == data::FieldType::Text)
                w->setMaxLength(f->size());
            w->setReadOnly(f && f->isReadOnly());
        },
        [w] { return QVariant(w->text()); });
    connect(w, &QLineEdit::textEdited, this, [this, &l] { userChanged(l); });
    connect(w, &QLineEdit::editingFinished, this, [this, &l] { write(l); });
}

void DataBinder::bindMemo(QPlainTextEdit *w, const QString &field)
{
    Link &l = add(
        w, field,
        [this, w, field] {
            data::Field *f = fieldOf(field);
            w->setPlainText(f ? f->asString() : QString());
        },
        [w] { return QVariant(w->toPlainText()); });
    connect(w, &QPlainTextEdit::textChanged, this, [this, &l] { userChanged(l); });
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
