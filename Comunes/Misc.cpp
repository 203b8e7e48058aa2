/*
 * Implements the shared helpers: a modal message box that maps TMsgIcon onto Qt's icons and
 * returns the pressed button, plus stateless text, date, e-mail and file-name routines.
 */
#include "Comunes/Misc.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

int ShowMessageBox(const QString &text, const QString &caption, int buttons, TMsgIcon icon)
{
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case TMsgIcon::None:
        break;
    case TMsgIcon::Information:
        qicon = QMessageBox::Information;
        break;
    case TMsgIcon::Warning:
        qicon = QMessageBox::Warning;
        break;
    case TMsgIcon::Error:
        qicon = QMessageBox::Critical;
        break;
    case TMsgIcon::Question:
        qicon = QMessageBox::Question;
        break;
    }
    // Zero means OK alone; any other value is read as QMessageBox::StandardButton flags, for
    // example Yes|No.
    const auto std = buttons == 0 ? QMessageBox::Ok : QMessageBox::StandardButtons(buttons);
    QMessageBox box(qicon, caption, text, std, QApplication::activeWindow());
    // exec() returns the StandardButton value of the button pressed.
    return box.exec();
}

int ShowErrorMsg(const QString &text, int buttons)
{
    return ShowMessageBox(text, QStringLiteral("Error"), buttons, TMsgIcon::Error);
}

QString StrLeft(const QString &s, int count)
{
    // QString::left returns the whole string for a negative count, so counts of zero or below are
    // turned into an empty result here.
    return count <= 0 ? QString() : s.left(count);
}

QString RemoveAccents(const QString &s)
{
    QString out = s;
    // Each character is replaced in place, so the length never changes.
    for (QChar &c : out) {
        switch (c.unicode()) {
        case u'à':
        case u'á':
            c = u'a';
            break;
        case u'è':
        case u'é':
            c = u'e';
            break;
        case u'ì':
        case u'í':
            c = u'i';
            break;
        case u'ò':
        case u'ó':
            c = u'o';
            break;
        case u'ù':
        case u'ú':
        case u'û':
        case u'ü':
            c = u'u';
            break;
        case u'À':
        case u'Á':
            c = u'A';
            break;
        case u'È':
        case u'É':
            c = u'E';
            break;
        case u'Ì':
        case u'Í':
            c = u'I';
            break;
        case u'Ò':
        case u'Ó':
            c = u'O';
            break;
        case u'Ù':
        case u'Ú':
        case u'Û':
        case u'Ü':
            c = u'U';
            break;
        default:
            break;
        }
    }
    return out;
}

QString DateToSQL(const QDate &d)
{
    // Month and day are zero-padded, so the text always has ten characters.
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
QString DateToSQL(const QDateTime &dt)
{
    return DateToSQL(dt.date());
}

bool IsValidEmail(const QString &s)
{
    return s.contains(u'@') && s.contains(u'.') && s.size() > 6;
}

QString FileBaseName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // The cut is at the first dot: "report.tar.gz" gives "report", and ".profile" gives an empty
    // name.
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}
