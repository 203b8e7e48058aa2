#pragma once
// The spelling dialog: walks the editor's document from its beginning and stops at each word the
// dictionary does not know, selecting it in the editor. Not modal: the user may edit the text
// meanwhile.

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;

namespace kv
{

class SpellChecker;
class SpellingWalker;

class SpellDialog : public QDialog
{
    Q_OBJECT

public:
    SpellDialog(QTextEdit *editor, SpellChecker *checker, QWidget *parent = nullptr);
    ~SpellDialog() override;

    QString currentWord() const;
    bool isFinished() const;

    QLineEdit *changeEdit() const { return m_change; }
    QListWidget *suggestionList() const { return m_suggestions; }
    QPushButton *ignoreButton() const { return m_ignore; }
    QPushButton *ignoreAllButton() const { return m_ignoreAll; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *changeButton() const { return m_changeOne; }
    QPushButton *changeAllButton() const { return m_changeAll; }

private:
    void showWord(bool found);

    QTextEdit *m_editor;
    SpellChecker *m_checker;
    std::unique_ptr<SpellingWalker> m_walker;
    QLabel *m_word = nullptr;
    QLabel *m_status = nullptr;
    QLineEdit *m_change = nullptr;
    QListWidget *m_suggestions = nullptr;
    QPushButton *m_ignore = nullptr, *m_ignoreAll = nullptr, *m_add = nullptr;
    QPushButton *m_changeOne = nullptr, *m_changeAll = nullptr;
};

} // namespace kv
