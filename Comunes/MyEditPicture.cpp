/*
 * A photo-field widget: a picture box with Cargar, Pegar and Eliminar buttons, bound to one field
 * of a binder's dataset. Every command ends in Store, which puts the record in edit, writes the
 * bytes to the field and only then shows them in the box. Loading refuses, with a message through
 * AppObject, a file the held-files check rejects, one that cannot be opened, one over kMaxBytes or
 * one that is not a readable image. Until SetDataSource is called, Store finds no dataset and the
 * commands store nothing.
 */
#include "Comunes/MyEditPicture.h"

#include "Comunes/MyApp.h"
#include "platform/core/HeldFiles.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/StandardIcons.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

TMyEditPicture::TMyEditPicture(QWidget *parent) : QFrame(parent)
{
    resize(147, 136);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    DBImage = new kv::PictureBox(this);
    lay->addWidget(DBImage, 1);
    auto *buttons = new QVBoxLayout;
    auto make = [this, buttons](const QString &hint, int image) {
        auto *b = new QToolButton(this);
        b->setFixedSize(23, 22);
        b->setAutoRaise(true);
        b->setToolTip(hint);
        b->setIcon(kv::standardIcon(image));
        buttons->addWidget(b);
        return b;
    };
    btnOpen = make(QStringLiteral("Cargar"), kv::ImgOpen);
    btnPaste = make(QStringLiteral("Pegar del portapapeles"), kv::ImgPaste);
    btnDelete = make(QStringLiteral("Eliminar"), kv::ImgDelete);
    buttons->addStretch(1);
    lay->addLayout(buttons);

    // The filter lists every format QImageReader can read, for example "*.png *.jpg"; a cancelled
    // dialog returns an empty path and nothing is loaded.
    PickFile = [](QWidget *owner) {
        QStringList patterns;
        for (const QByteArray &f : QImageReader::supportedImageFormats())
            patterns << QStringLiteral("*.") + QString::fromLatin1(f);
        return QFileDialog::getOpenFileName(
            owner->window(), QStringLiteral("Cargar"), QString(),
            QStringLiteral("Imágenes (%1)").arg(patterns.join(u' ')));
    };
    connect(btnOpen, &QToolButton::clicked, this, [this] {
        const QString path = PickFile(this);
        if (!path.isEmpty())
            LoadFile(path);
    });
    connect(btnPaste, &QToolButton::clicked, this, &TMyEditPicture::Paste);
    connect(btnDelete, &QToolButton::clicked, this, &TMyEditPicture::Delete);
}

void TMyEditPicture::SetDataSource(kv::DataBinder *binder, const QString &field)
{
    m_binder = binder;
    m_field = field;
    binder->bindPicture(DBImage, field);
}

bool TMyEditPicture::Store(const QByteArray &bytes)
{
    // Without a binder or an active dataset, Store returns false and changes nothing.
    kv::data::Dataset *ds = m_binder ? m_binder->dataset() : nullptr;
    if (!ds || !ds->isActive())
        return false;
    try {
        if (!ds->isEditing())
            ds->edit();
        // Delete's null byte array becomes a null QVariant, which clears the field; the record is
        // left in edit either way.
        ds->fieldByName(m_field).setValue(bytes.isNull() ? QVariant() : QVariant(bytes));
    } catch (const kv::data::SilentAbort &) {
        return false;
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return false;
    }
    // The box is updated only after the field took the value, so it never shows a picture the
    // record does not hold.
    DBImage->setData(bytes);
    return true;
}

bool TMyEditPicture::LoadFile(const QString &path)
{
    if (const QString why = kv::heldFileRefusal(path); !why.isEmpty()) {
        AppObject->ShowError(why);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        AppObject->ShowError(QStringLiteral("No se puede abrir el archivo ") + path);
        return false;
    }
    // The size is checked before reading, so an oversized file is never loaded into memory;
    // exactly 10485760 bytes still passes.
    if (f.size() > kMaxBytes) {
        AppObject->ShowError(QStringLiteral("La imagen no puede ocupar más de 10 MB"));
        return false;
    }
    const QByteArray bytes = f.readAll();
    // The bytes are only decoded to test them; the file's own bytes are what gets stored.
    if (QImage::fromData(bytes).isNull()) {
        AppObject->ShowError(QStringLiteral("El archivo no contiene una imagen que se pueda leer"));
        return false;
    }
    return Store(bytes);
}

bool TMyEditPicture::Paste()
{
    const QImage img = QApplication::clipboard()->image();
    if (img.isNull()) {
        AppObject->ShowError(QStringLiteral("El portapapeles no contiene ninguna imagen"));
        return false;
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // A clipboard image has no file bytes, so it is encoded as PNG, and the 10 MB limit applies to
    // that encoded size.
    img.save(&buf, "PNG");
    if (bytes.size() > kMaxBytes) {
        AppObject->ShowError(QStringLiteral("La imagen no puede ocupar más de 10 MB"));
        return false;
    }
    return Store(bytes);
}

void TMyEditPicture::Delete()
{
    // The result is ignored because any failure has already been reported by Store.
    Store(QByteArray());
}
