#pragma once
// Spanish spelling over Hunspell. Words the user adds go to a user dictionary (one word a line,
// UTF-8) kept in the user's data folder and read back at the next start; words ignored with
// "ignore all" are forgotten when the checker is destroyed. Runs in the user-interface thread.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Hunspell;
class QTextDocument;
class QTextCursor;

namespace kv
{

class SpellChecker
{
public:
    // dictionaryBase: the dictionary's path without ".aff"/".dic". userDictionary: the file of the
    // user's own words; empty for none.
    explicit SpellChecker(const QString &dictionaryBase = defaultDictionaryBase(),
                          const QString &userDictionary = QString());
    ~SpellChecker();
    SpellChecker(const SpellChecker &) = delete;
    SpellChecker &operator=(const SpellChecker &) = delete;

    static QString defaultDictionaryBase(); // Debian's es_ES
    // False when the dictionary could not be loaded; every word is then accepted.
    bool isValid() const { return m_hunspell != nullptr; }

    // True for a correct, added or ignored word, and for anything that is not a word of letters.
    bool isCorrect(const QString &word) const;
    QStringList suggestions(const QString &word, int max = -1) const;

    // Adds the word to the user dictionary file and accepts it from now on. Answers false with a
    // Spanish message in *error when the file cannot be written.
    bool addToUserDictionary(const QString &word, QString *error = nullptr);
    void ignoreAll(const QString &word);

    QString userDictionary() const { return m_userDictionary; }

    struct Word {
        int start, length;
    };
    // The words of a text: runs of letters, with an apostrophe allowed between letters.
    static std::vector<Word> words(const QString &text);

private:
    std::string encode(const QString &word) const;
    QString decode(const std::string &word) const;

    std::unique_ptr<Hunspell> m_hunspell;
    QString m_encoding;
    QString m_userDictionary;
    QSet<QString> m_ignored;
    mutable QHash<QString, bool> m_cache;
};

// Walks a document from a position to its end, tables included, stopping at each misspelled
// word: the heart of the spelling dialog, kept apart from the window.
class SpellingWalker
{
public:
    SpellingWalker(QTextDocument *doc, SpellChecker *checker);

    // Selects the next misspelled word at or after the end of the current selection; answers false
    // (and leaves the current word empty) when the end of the document is reached.
    bool findNext();
    QString currentWord() const;
    QTextCursor currentCursor() const;

    // Leaves the current word and finds the next one.
    bool ignore();
    bool ignoreAll();
    bool addToDictionary(QString *error = nullptr);
    // Replaces the current word (in its own style), or every occurrence of it in the document, by
    // the text.
    bool change(const QString &replacement);
    bool changeAll(const QString &replacement);

private:
    QTextDocument *m_doc;
    SpellChecker *m_checker;
    int m_position = 0; // where the search goes on
    int m_start = -1;   // the current word, -1 for none
    int m_length = 0;
};

} // namespace kv
