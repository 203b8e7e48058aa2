/*
 * Checks Spanish spelling through Hunspell, whose dictionary pair is loaded once, with the user's
 * own word list added to it in memory. isCorrect remembers each answer and accepts words ignored
 * for the session, and suggestions puts spelling variants the dictionary confirms ahead of
 * Hunspell's own guesses. words splits a paragraph into checkable runs. SpellingWalker uses it to
 * move through a QTextDocument from m_position, keeping the wrong word it found in m_start and
 * m_length. Each action (ignore, add, change) moves m_position past that word and calls findNext
 * again.
 */
#include "SpellChecker.h"

#include "platform/core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <hunspell/hunspell.hxx>

#include <algorithm>

namespace kv
{

namespace
{

bool isWordChar(QChar c)
{
    // Letters and combining marks both count, so words written with decomposed accents stay whole.
    return c.isLetter() || c.isMark();
}

bool isApostrophe(QChar c)
{
    // Accepts the ASCII apostrophe and U+2019, the typographic right quote.
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

// The word with one letter or group exchanged for another that sounds alike in Spanish (seseo and
// ceceo, b/v, y/ll, g/j, a silent h), every place and every pair once; the word itself first.
QStringList soundAlikes(const QString &word)
{
    static const std::pair<const char *, const char *> pairs[] = {
        {"s", "c"}, {"c", "s"}, {"s", "z"}, {"z", "s"},  {"z", "c"},
        {"c", "z"}, {"b", "v"}, {"v", "b"}, {"y", "ll"}, {"ll", "y"},
        {"g", "j"}, {"j", "g"}, {"x", "s"}, {"s", "x"},  {"h", ""}};
    QStringList out{word};
    const QString lower = word.toLower();
    for (const auto &[from, to] : pairs) {
        const QString f = QString::fromLatin1(from), t = QString::fromLatin1(to);
        // Each place where the lowercase pattern occurs is replaced in the word as written, and a
        // capital there gives a capital replacement.
        for (qsizetype i = lower.indexOf(f); i >= 0; i = lower.indexOf(f, i + 1)) {
            QString v = word;
            QString replacement = t;
            if (!replacement.isEmpty() && word.at(i).isUpper())
                replacement[0] = replacement.at(0).toUpper();
            v.replace(i, f.size(), replacement);
            if (!out.contains(v))
                out << v;
        }
        // A silent h may also be missing at the start, so one is added in front, keeping the
        // word's capital. For example, "Ola" gives "Hola".
        if (f == QLatin1String("h") && !lower.startsWith(QLatin1Char('h')) && !word.isEmpty()) {
            QString v = QLatin1Char(word.at(0).isUpper() ? 'H' : 'h') +
                        (word.at(0).isUpper() ? word.at(0).toLower() + word.mid(1) : word);
            if (!out.contains(v))
                out << v;
        }
    }
    return out;
}

// The word with its written accents removed and then one accent on one vowel, each way once.
QStringList accentings(const QString &word)
{
    // For example, "cancion" gives "cancion", "cáncion", "cancíon" and "canción": the bare word,
    // then one variant for each vowel.
    static const QString plain = QStringLiteral("aeiouAEIOU");
    static const QString accented = QStringLiteral("áéíóúÁÉÍÓÚ");
    QString bare = word;
    for (qsizetype i = 0; i < bare.size(); ++i) {
        const qsizetype k = accented.indexOf(bare.at(i));
        if (k >= 0)
            bare[i] = plain.at(k);
    }
    QStringList out{bare};
    for (qsizetype i = 0; i < bare.size(); ++i) {
        const qsizetype k = plain.indexOf(bare.at(i));
        if (k < 0)
            continue;
        QString v = bare;
        v[i] = accented.at(k);
        out << v;
    }
    return out;
}

} // namespace

QString SpellChecker::defaultDictionaryBase()
{
    return QStringLiteral("/usr/share/hunspell/es_ES");
}

SpellChecker::SpellChecker(const QString &dictionaryBase, const QString &userDictionary)
    : m_userDictionary(userDictionary)
{
    const QString aff = dictionaryBase + QStringLiteral(".aff");
    const QString dic = dictionaryBase + QStringLiteral(".dic");
    // Without both files, m_hunspell stays null and every word counts as correct.
    if (QFileInfo::exists(aff) && QFileInfo::exists(dic)) {
        m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(),
                                                QFile::encodeName(dic).constData());
        m_encoding = QString::fromLatin1(m_hunspell->get_dict_encoding().c_str());
    }
    QFile user(m_userDictionary);
    // The user list is one UTF-8 word per line, and it is loaded only when a dictionary was
    // loaded.
    if (m_hunspell && !m_userDictionary.isEmpty() && user.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(user.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const QString word = line.trimmed();
            if (!word.isEmpty())
                m_hunspell->add(encode(word));
        }
    }
}

SpellChecker::~SpellChecker() = default;

std::string SpellChecker::encode(const QString &word) const
{
    // Words go to Hunspell in the dictionary's own encoding, with UTF-8 used when none is named or
    // Qt does not know the one given.
    QStringEncoder encoder(m_encoding.isEmpty() ? "UTF-8" : m_encoding.toLatin1().constData());
    if (!encoder.isValid())
        return word.toUtf8().toStdString();
    const QByteArray bytes = encoder.encode(word);
    return bytes.toStdString();
}

QString SpellChecker::decode(const std::string &word) const
{
    QStringDecoder decoder(m_encoding.isEmpty() ? "UTF-8" : m_encoding.toLatin1().constData());
    if (!decoder.isValid())
        return QString::fromStdString(word);
    return decoder.decode(QByteArray::fromStdString(word));
}

bool SpellChecker::isCorrect(const QString &word) const
{
    // Ignored words are checked before the cache, so ignoreAll takes effect even for words already
    // cached as wrong.
    if (!m_hunspell || word.isEmpty() || m_ignored.contains(word))
        return true;
    // A token containing anything other than letters, marks or apostrophes, such as a digit or
    // hyphen, is passed as correct without asking the dictionary.
    if (!std::all_of(word.begin(), word.end(),
                     [](QChar c) { return isWordChar(c) || isApostrophe(c); }))
        return true;
    // The cache is keyed on the exact spelling, so "Casa" and "casa" are looked up separately.
    const auto cached = m_cache.constFind(word);
    if (cached != m_cache.cend())
        return *cached;
    const bool ok = m_hunspell->spell(encode(word));
    m_cache.insert(word, ok);
    return ok;
}

QStringList SpellChecker::suggestions(const QString &word, int max) const
{
    QStringList list;
    if (!m_hunspell || word.isEmpty())
        return list;
    // First the words that sound the same and differ only by a letter and the accent: the
    // dictionary's own guesses often miss them ("asosiacion" -> "asociación").
    for (const QString &alike : soundAlikes(word)) {
        // Each sound-alike is tried bare and with one accent. For example, "asosiacion" leads to
        // "asociacion" and then to "asociación", which the dictionary accepts.
        for (const QString &candidate : accentings(alike)) {
            if (candidate != word && !list.contains(candidate) &&
                m_hunspell->spell(encode(candidate)))
                list << candidate;
        }
    }
    for (const std::string &s : m_hunspell->suggest(encode(word))) {
        const QString suggestion = decode(s);
        if (!list.contains(suggestion))
            list << suggestion;
    }
    // A negative max keeps every suggestion, and 0 returns none.
    if (max >= 0 && list.size() > max)
        list.resize(max);
    return list;
}

bool SpellChecker::addToUserDictionary(const QString &word, QString *error)
{
    const QString clean = word.trimmed();
    if (clean.isEmpty())
        return false;
    // The file is read, given a final newline, extended by the word and written back whole. Its
    // folder is created first if needed.
    if (!m_userDictionary.isEmpty()) {
        QByteArray content;
        QFile old(m_userDictionary);
        if (old.open(QIODevice::ReadOnly))
            content = old.readAll();
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += '\n';
        content += clean.toUtf8() + '\n';
        QDir().mkpath(QFileInfo(m_userDictionary).absolutePath());
        QString why;
        if (!writeWholeFile(m_userDictionary, content, &why)) {
            if (error)
                *error = QStringLiteral("No se puede guardar el diccionario del usuario «%1»: %2")
                             .arg(QDir::toNativeSeparators(m_userDictionary), why);
            // On a failed write neither Hunspell nor the cache changes, so the word still reads as
            // wrong.
            return false;
        }
    }
    if (m_hunspell)
        m_hunspell->add(encode(clean));
    // Dropping the cached answer makes the next isCorrect ask Hunspell, which now knows the word.
    m_cache.remove(clean);
    return true;
}

void SpellChecker::ignoreAll(const QString &word)
{
    // Only for this checker's lifetime; nothing is written to disk.
    m_ignored.insert(word);
}

std::vector<SpellChecker::Word> SpellChecker::words(const QString &text)
{
    std::vector<Word> found;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (!isWordChar(text.at(i))) {
            ++i;
            continue;
        }
        int end = i;
        // An apostrophe stays inside a word only between two word characters, so "l'eau" is one
        // word and a leading or trailing quote is not.
        while (end < n && (isWordChar(text.at(end)) || (isApostrophe(text.at(end)) && end + 1 < n &&
                                                        isWordChar(text.at(end + 1)) && end > i)))
            ++end;
        // A run of letters glued to digits ("2B", "h2o") is a code, not a word.
        const bool digits =
            (i > 0 && text.at(i - 1).isDigit()) || (end < n && text.at(end).isDigit());
        if (!digits)
            found.push_back({i, end - i});
        i = end;
    }
    return found;
}

SpellingWalker::SpellingWalker(QTextDocument *doc, SpellChecker *checker)
    : m_doc(doc), m_checker(checker)
{
}

bool SpellingWalker::findNext()
{
    // m_start of -1 means there is no current word, which the other methods test.
    m_start = -1;
    m_length = 0;
    // Starts at the block holding m_position and skips words that begin before it, so an ignored
    // or replaced word is not found again.
    for (QTextBlock block = m_doc->findBlock(m_position); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (const SpellChecker::Word &w : SpellChecker::words(text)) {
            const int position = block.position() + w.start;
            if (position < m_position)
                continue;
            if (!m_checker->isCorrect(text.mid(w.start, w.length))) {
                m_start = position;
                m_length = w.length;
                return true;
            }
        }
    }
    // At the end, m_position moves to the document's end, so later calls find nothing until it is
    // moved back.
    m_position = m_doc->characterCount();
    return false;
}

QString SpellingWalker::currentWord() const
{
    return m_start < 0 ? QString() : currentCursor().selectedText();
}

QTextCursor SpellingWalker::currentCursor() const
{
    // With no current word, this is a plain cursor with no selection.
    QTextCursor cursor(m_doc);
    if (m_start >= 0) {
        cursor.setPosition(m_start);
        cursor.setPosition(m_start + m_length, QTextCursor::KeepAnchor);
    }
    return cursor;
}

bool SpellingWalker::ignore()
{
    if (m_start >= 0)
        m_position = m_start + m_length;
    return findNext();
}

bool SpellingWalker::ignoreAll()
{
    m_checker->ignoreAll(currentWord());
    return ignore();
}

bool SpellingWalker::addToDictionary(QString *error)
{
    if (m_start >= 0 && !m_checker->addToUserDictionary(currentWord(), error))
        return true; // the word stays current: nothing was lost
    return ignore();
}

bool SpellingWalker::change(const QString &replacement)
{
    if (m_start < 0)
        return findNext();
    QTextCursor cursor = currentCursor();
    QTextCursor first(m_doc);
    // charFormat gives the format before the cursor, so a position one past the start picks up the
    // word's own first character. The replacement therefore takes the word's format rather than
    // that of the text before it.
    first.setPosition(m_start + 1);
    cursor.insertText(replacement, first.charFormat());
    // For example, a word at 40 replaced by ten characters puts m_position at 50, so the
    // replacement itself is not checked.
    m_position = m_start + int(replacement.size());
    return findNext();
}

bool SpellingWalker::changeAll(const QString &replacement)
{
    if (m_start < 0)
        return findNext();
    const QString word = currentWord();
    QTextCursor edit(m_doc);
    // One edit block makes the whole replacement a single undo step.
    edit.beginEditBlock();
    int shift = 0;
    // The search is case sensitive and on whole words, and each next search starts after the text
    // just inserted.
    for (QTextCursor c = m_doc->find(
             word, 0, QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
         !c.isNull();
         c = m_doc->find(word, c,
                         QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords)) {
        QTextCursor first(m_doc);
        first.setPosition(c.selectionStart() + 1);
        if (c.selectionStart() < m_start)
            shift += int(replacement.size() - word.size());
        c.insertText(replacement, first.charFormat());
    }
    edit.endEditBlock();
    m_position = m_start + shift + int(replacement.size());
    return findNext();
}

} // namespace kv
