/*
 * Drives a non-modal spelling dialog over an editor. A SpellingWalker does the searching and
 * changing, and every button hands the walker's answer (whether a next misspelled word was found)
 * to showWord. showWord refreshes the labels, the suggestion list and the change-to text, and
 * selects the word in the editor. The first search runs in the constructor, so the dialog opens
 * either on the first misspelled word or already finished. The checker is shared with the walker
 * and also supplies the suggestions.
 */
#include "SpellDialog.h"

#include "RichTexts.h"
#include "SpellChecker.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kv
{

SpellDialog::SpellDialog(QTextEdit *editor, SpellChecker *checker, QWidget *parent)
    : QDialog(parent), m_editor(editor), m_checker(checker),
      m_walker(std::make_unique<SpellingWalker>(editor->document(), checker))
{
    setWindowTitle(RichTexts::text(RichTexts::Text::SpellingTitle));
    setModal(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(RichTexts::text(RichTexts::Text::SpellNotInDictionary), this), 0, 0);
    m_word = new QLabel(this);
    QFont bold = m_word->font();
    bold.setBold(true);
    m_word->setFont(bold);
    grid->addWidget(m_word, 0, 1);
    auto *changeLabel = new QLabel(RichTexts::text(RichTexts::Text::SpellChangeTo), this);
    m_change = new QLineEdit(this);
    changeLabel->setBuddy(m_change);
    grid->addWidget(changeLabel, 1, 0);
    grid->addWidget(m_change, 1, 1);
    auto *listLabel = new QLabel(RichTexts::text(RichTexts::Text::SpellSuggestions), this);
    m_suggestions = new QListWidget(this);
    listLabel->setBuddy(m_suggestions);
    grid->addWidget(listLabel, 2, 0, Qt::AlignTop);
    grid->addWidget(m_suggestions, 2, 1);

    auto *buttons = new QVBoxLayout;
    m_ignore = new QPushButton(RichTexts::text(RichTexts::Text::SpellIgnore), this);
    m_ignoreAll = new QPushButton(RichTexts::text(RichTexts::Text::SpellIgnoreAll), this);
    m_add = new QPushButton(RichTexts::text(RichTexts::Text::SpellAdd), this);
    m_changeOne = new QPushButton(RichTexts::text(RichTexts::Text::SpellChange), this);
    m_changeAll = new QPushButton(RichTexts::text(RichTexts::Text::SpellChangeAll), this);
    auto *close = new QPushButton(RichTexts::text(RichTexts::Text::SpellClose), this);
    for (QPushButton *b : {m_ignore, m_ignoreAll, m_add, m_changeOne, m_changeAll})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    grid->addLayout(buttons, 0, 2, 3, 1);
    m_status = new QLabel(this);
    grid->addWidget(m_status, 3, 0, 1, 3);

    // Picking a suggestion copies it into the change-to field, which is what Change and Change All
    // read; a double click changes the word at once with that text.
    connect(m_suggestions, &QListWidget::currentTextChanged, m_change, &QLineEdit::setText);
    connect(m_suggestions, &QListWidget::itemDoubleClicked, this,
            [this] { showWord(m_walker->change(m_change->text())); });
    connect(m_ignore, &QPushButton::clicked, this, [this] { showWord(m_walker->ignore()); });
    connect(m_ignoreAll, &QPushButton::clicked, this, [this] { showWord(m_walker->ignoreAll()); });
    // A failed write of the user dictionary shows the message only when the walker filled in an
    // error; the dialog then moves to whatever the walker answered.
    connect(m_add, &QPushButton::clicked, this, [this] {
        QString error;
        const bool found = m_walker->addToDictionary(&error);
        if (!error.isEmpty())
            QMessageBox::warning(this, RichTexts::text(RichTexts::Text::SpellingTitle), error);
        showWord(found);
    });
    connect(m_changeOne, &QPushButton::clicked, this,
            [this] { showWord(m_walker->change(m_change->text())); });
    connect(m_changeAll, &QPushButton::clicked, this,
            [this] { showWord(m_walker->changeAll(m_change->text())); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    showWord(m_walker->findNext());
}

SpellDialog::~SpellDialog() = default;

QString SpellDialog::currentWord() const
{
    return m_walker->currentWord();
}

bool SpellDialog::isFinished() const
{
    // The walker leaves its current word empty once it reaches the end of the document, so an
    // empty word means the search is over.
    return m_walker->currentWord().isEmpty();
}

void SpellDialog::showWord(bool found)
{
    // All five action buttons follow found, so none can act on a word that is no longer there;
    // Close stays enabled.
    m_suggestions->clear();
    for (QPushButton *b : {m_ignore, m_ignoreAll, m_add, m_changeOne, m_changeAll})
        b->setEnabled(found);
    if (!found) {
        m_word->clear();
        m_change->clear();
        m_status->setText(RichTexts::text(RichTexts::Text::SpellFinished));
        return;
    }
    const QString word = m_walker->currentWord();
    m_word->setText(word);
    m_status->clear();
    const QStringList suggestions = m_checker->suggestions(word);
    m_suggestions->addItems(suggestions);
    // The change-to field starts at the first suggestion, or at the word itself when there are
    // none: "csaa" with ["casa", "cosa"] starts at "casa", and with no suggestions at "csaa".
    m_change->setText(suggestions.value(0, word));
    // Handing the walker's cursor to the editor selects the word there, and ensureCursorVisible
    // scrolls it into view, since the user of this non-modal dialog may have scrolled away.
    m_editor->setTextCursor(m_walker->currentCursor());
    m_editor->ensureCursorVisible();
}

} // namespace kv
