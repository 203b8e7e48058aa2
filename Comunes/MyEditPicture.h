#pragma once
// TMyEditPicture: a photo field with Cargar, Pegar del portapapeles and Eliminar. The photo is
// kept as the bytes of the file loaded (a pasted picture as PNG). A file that is not a picture or
// is larger than 10 MB is refused with a message. Each command leaves the record in edit state,
// so the record screen's Aceptar and Cancelar decide.

#include <QFrame>
#include <functional>

class QToolButton;
namespace kv
{
class DataBinder;
class PictureBox;
} // namespace kv

class TMyEditPicture : public QFrame
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;

    explicit TMyEditPicture(QWidget *parent = nullptr);
    // Binds the picture to a field of the record screen's binder ("Foto" by default).
    void SetDataSource(kv::DataBinder *binder, const QString &field = QStringLiteral("Foto"));

    // Loads a file into the field; false (with a message in the banner) when refused.
    bool LoadFile(const QString &path);
    bool Paste();
    void Delete();

    // Asks for the file to load; the default shows the open dialog. Tests replace it.
    std::function<QString(QWidget *)> PickFile;

    kv::PictureBox *DBImage = nullptr;
    QToolButton *btnOpen = nullptr, *btnPaste = nullptr, *btnDelete = nullptr;

private:
    bool Store(const QByteArray &bytes);
    kv::DataBinder *m_binder = nullptr;
    QString m_field;
};
