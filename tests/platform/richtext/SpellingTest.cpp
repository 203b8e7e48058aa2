// Spanish spelling: the checker, the user dictionary, the walk of the spelling dialog and the live
// underlining of the editor.
#include "LetterFixture.h"
#include "platform/richtext/RichTextEdit.h"
#include "platform/richtext/SpellChecker.h"
#include "platform/richtext/SpellDialog.h"
#include "platform/richtext/SpellHighlighter.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>
#include <gtest/gtest.h>

using kv::SpellChecker;

namespace
{

class SpellingTest : public TempDirTest
{
protected:
    // Every test here needs the es_ES dictionary, so a default-built checker that is not valid
    // makes each test skip rather than fail on a machine that lacks it.
    void SetUp() override
    {
        if (!SpellChecker().isValid())
            GTEST_SKIP() << "no es_ES dictionary";
    }
    // Words of a block underlined by the live spelling.
    static QStringList underlined(const QTextBlock &block)
    {
        // Reads the layout's own format ranges rather than the document's character formats, so it
        // sees the live underline laid over the text; each range with the spell-check underline
        // style gives back the text it covers.
        QStringList words;
        for (const QTextLayout::FormatRange &r : block.layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words << block.text().mid(r.start, r.length);
        return words;
    }
};

TEST_F(SpellingTest, CheckerAcceptsSpanishAndFlagsMisspellings)
{
    SpellChecker checker;
    // Each row pairs a word with the verdict expected: capitalised forms, a plain number and the
    // empty string count as correct, while the two misspellings must be flagged.
    const struct {
        const char *word;
        bool correct;
    } cases[] = {{"asociación", true},  {"Asociación", true},  {"cuota", true}, {"recibos", true},
                 {"asosiacion", false}, {"tesorerria", false}, {"2027", true},  {"", true}};
    for (const auto &c : cases)
        EXPECT_EQ(checker.isCorrect(QString::fromUtf8(c.word)), c.correct) << c.word;
    EXPECT_TRUE(checker.suggestions("asosiacion").contains(QStringLiteral("asociación")));
    // The second argument caps the number of suggestions, so at most two come back.
    EXPECT_LE(checker.suggestions("asosiacion", 2).size(), 2);

    // Words of a text: letters with inner apostrophes; codes glued to digits are left out.
    std::vector<QString> words;
    const QString text = QStringLiteral("El «Nombre» d'Ors pagó 2B y 30€, ¿sí?");
    // Each entry is a start and length into the text, not a copy, so the word is cut out here; the
    // guillemets, the opening ¿ and the closing punctuation stay outside every word.
    for (const auto &w : SpellChecker::words(text))
        words.push_back(text.mid(w.start, w.length));
    EXPECT_EQ(words, std::vector<QString>({"El", "Nombre", "d'Ors", "pagó", "y", "sí"}));
}

TEST_F(SpellingTest, UserDictionaryPersists)
{
    const QString file = path("datos/usuario.dic");
    {
        // The second argument names the user dictionary file; the checker is scoped so that it is
        // gone before a second one reads the same file.
        SpellChecker checker(SpellChecker::defaultDictionaryBase(), file);
        EXPECT_FALSE(checker.isCorrect("Kovaria"));
        QString error;
        ASSERT_TRUE(checker.addToUserDictionary("Kovaria", &error)) << error.toStdString();
        ASSERT_TRUE(checker.addToUserDictionary("Palmeras", &error));
        EXPECT_TRUE(checker.isCorrect("Kovaria"));
        checker.ignoreAll("asosiacion");
        EXPECT_TRUE(checker.isCorrect("asosiacion"));
    }
    SpellChecker next(SpellChecker::defaultDictionaryBase(), file);
    EXPECT_TRUE(next.isCorrect("Kovaria"));
    EXPECT_FALSE(next.isCorrect("asosiacion")); // ignoring lasts one session only
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file holds the added words in the order they were added, one per line, each ending in a
    // newline, and nothing of the ignored word.
    EXPECT_EQ(saved.readAll(), QByteArray("Kovaria\nPalmeras\n"));

    // A dictionary that cannot be written is reported.
    QFile blocker(path("fichero"));
    // A plain file named fichero stands where the dictionary's folder should be, so no save can
    // get through; addToUserDictionary then returns false and fills the error text.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SpellChecker blocked(SpellChecker::defaultDictionaryBase(), path("fichero/usuario.dic"));
    QString error;
    EXPECT_FALSE(blocked.addToUserDictionary("Kovaria", &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("No se puede guardar el diccionario")));
}

TEST_F(SpellingTest, WalkerIgnoresChangesAndAddsThroughTheDocumentAndItsTables)
{
    kv::RichDocument letter;
    QTextDocument *doc = letter.document();
    QTextCursor c(doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("La "));
    // The first misspelling is bold, so the replacement below can be seen to keep the formatting
    // of the word it replaces.
    c.insertText(QStringLiteral("asosiacion"), bold);
    c.insertText(QStringLiteral(" y la tesorerria de la asosiacion. Kovaria "));
    // A field and a one-cell table follow the text, so the walk must pass the field's object
    // character and carry on into the cell, where pagda is the last misspelling.
    kv::insertField(c, QStringLiteral("Nombre"));
    QTextTable *table = c.insertTable(1, 1);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("cuota anual pagda"));

    SpellChecker checker(SpellChecker::defaultDictionaryBase(), path("usuario.dic"));
    kv::SpellingWalker walker(doc, &checker);
    ASSERT_TRUE(walker.findNext());
    EXPECT_EQ(walker.currentWord(), QStringLiteral("asosiacion"));
    // changeAll replaces this word and the later asosiacion too, so the walk moves on to
    // tesorerria rather than stopping on the second one; each action returns true while another
    // misspelling follows and moves to it.
    ASSERT_TRUE(walker.changeAll(QStringLiteral("asociación")));
    EXPECT_EQ(walker.currentWord(), QStringLiteral("tesorerria"));
    ASSERT_TRUE(walker.change(QStringLiteral("tesorería")));
    EXPECT_EQ(walker.currentWord(), QStringLiteral("Kovaria"));
    ASSERT_TRUE(walker.addToDictionary());
    EXPECT_EQ(walker.currentWord(), QStringLiteral("pagda"));
    // Ignoring the last misspelling finds none after it, so the call returns false and the current
    // word is emptied.
    EXPECT_FALSE(walker.ignore());
    EXPECT_TRUE(walker.currentWord().isEmpty());

    // The field shows in the plain text as U+FFFC, the object replacement character, right after
    // Kovaria, which was left as it was because it went into the dictionary.
    EXPECT_TRUE(doc->toPlainText().startsWith(
        QStringLiteral("La asociación y la tesorería de la asociación. Kovaria \uFFFC")));
    EXPECT_EQ(kvtest::formatOf(doc, QStringLiteral("asociación")).fontWeight(), QFont::Bold);
    EXPECT_EQ(kv::listFields(doc), QStringList({QStringLiteral("Nombre")}));
    EXPECT_TRUE(SpellChecker(SpellChecker::defaultDictionaryBase(), path("usuario.dic"))
                    .isCorrect("Kovaria"));
}

TEST_F(SpellingTest, DialogWalksTheEditorsDocument)
{
    kv::RichDocument letter;
    kv::RichTextEdit edit;
    edit.setRichDocument(&letter);
    QTextCursor(letter.document()).insertText(QStringLiteral("Una asosiacion y otra asosiacion."));
    SpellChecker checker;
    // Building the dialog starts the walk: it finds the first misspelling, selects it in the
    // editor and fills the change box with the first suggestion before any button is pressed.
    kv::SpellDialog dialog(&edit, &checker);
    EXPECT_EQ(dialog.currentWord(), QStringLiteral("asosiacion"));
    EXPECT_EQ(edit.textCursor().selectedText(), QStringLiteral("asosiacion"));
    EXPECT_EQ(dialog.changeEdit()->text(), QStringLiteral("asociación"));
    // Change replaces only the selected occurrence, so the second asosiacion is still there
    // afterwards.
    dialog.changeButton()->click();
    EXPECT_EQ(letter.document()->toPlainText(),
              QStringLiteral("Una asociación y otra asosiacion."));
    // Ignore all skips the second occurrence, the last misspelling left, so the walk ends and the
    // change button is disabled.
    dialog.ignoreAllButton()->click();
    EXPECT_TRUE(dialog.isFinished());
    EXPECT_FALSE(dialog.changeButton()->isEnabled());
}

TEST_F(SpellingTest, EditorUnderlinesMisspelledWordsOnceTypingPauses)
{
    kv::RichDocument letter;
    kv::RichTextEdit edit;
    edit.setRichDocument(&letter);
    SpellChecker checker;
    edit.setSpellChecker(&checker);
    edit.setPlainText(QStringLiteral("La asosiacion paga la cuota."));
    // Letting pending events run gives the highlighter its chance to check the text just set
    // before the block's formats are read.
    QCoreApplication::processEvents();
    const QTextBlock first = letter.document()->firstBlock();
    EXPECT_EQ(underlined(first), QStringList({QStringLiteral("asosiacion")}));
    // The underline is the editor's, not the document's: nothing of it is saved.
    EXPECT_FALSE(letter.toRvf().contains("wave"));

    // While typing, the word at the caret is left alone; checked after the pause.
    edit.moveCursor(QTextCursor::End);
    // keyClicks sends one key event per character, so the editor sees typing at the caret rather
    // than text set at once.
    QTest::keyClicks(&edit, QStringLiteral(" Tesorerria"));
    const QTextBlock block = letter.document()->firstBlock();
    EXPECT_EQ(underlined(block), QStringList({QStringLiteral("asosiacion")}));
    EXPECT_TRUE(edit.spellHighlighter()->isTyping());
    // Checked once the typing pauses (TypingDelayMs after the last keystroke).
    QTRY_COMPARE_WITH_TIMEOUT(
        underlined(block),
        QStringList({QStringLiteral("asosiacion"), QStringLiteral("Tesorerria")}), 20000);
}

// A document of thousands of paragraphs (a merge) is checked where it is seen, as it comes into
// sight, so that showing it does not check it all at once.
TEST_F(SpellingTest, ALongDocumentIsCheckedWhereItIsSeen)
{
    kv::RichDocument letter;
    kv::RichTextEdit edit;
    edit.resize(600, 300);
    edit.setRichDocument(&letter);
    SpellChecker checker;
    edit.setSpellChecker(&checker);
    QStringList lines;
    // One line more than WholeCheckBlocks makes the document long enough that only what is in
    // sight gets checked.
    for (int i = 0; i <= kv::SpellHighlighter::WholeCheckBlocks; ++i)
        lines << QStringLiteral("La asosiacion paga la cuota.");
    edit.setPlainText(lines.join(u'\n'));
    edit.show();
    // Checking follows what the viewport shows, so the window must be shown and exposed before
    // anything is expected to be underlined.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QCoreApplication::processEvents();
    const QTextDocument *doc = letter.document();
    const QStringList wrong{QStringLiteral("asosiacion")};
    EXPECT_EQ(underlined(doc->firstBlock()), wrong);
    EXPECT_TRUE(underlined(doc->lastBlock()).isEmpty());
    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(underlined(doc->lastBlock()), wrong);
    // Scrolling to the end checks the blocks brought into sight, while the middle block, never
    // shown, still has no underline.
    EXPECT_TRUE(underlined(doc->findBlockByNumber(doc->blockCount() / 2)).isEmpty());
}

TEST_F(SpellingTest, ContextMenuOffersSuggestionsThatReplaceTheWord)
{
    kv::RichDocument letter;
    kv::RichTextEdit edit;
    edit.resize(400, 200);
    edit.setRichDocument(&letter);
    SpellChecker checker;
    edit.setSpellChecker(&checker);
    edit.setPlainText(QStringLiteral("Una asosiacion cultural"));
    QTextCursor at(letter.document());
    // Position 7 falls inside asosiacion, which spans characters 4 to 13, so the menu is asked for
    // at the centre of the caret rectangle there.
    at.setPosition(7);
    const QPoint point = edit.cursorRect(at).center();

    std::unique_ptr<QMenu> menu(edit.createSpellingMenu(point));
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    // Separators have empty text, so the index of the first empty text is the number of suggestion
    // actions above it; with no separator indexOf gives -1 and the next assertion fails.
    const int suggestions = int(texts.indexOf(QString())); // up to the first separator
    ASSERT_GT(suggestions, 0);
    EXPECT_LE(suggestions, kv::RichTextEdit::MaxMenuSuggestions);
    const int chosen = int(texts.indexOf(QStringLiteral("asociación")));
    ASSERT_GE(chosen, 0);
    ASSERT_LT(chosen, suggestions);
    EXPECT_TRUE(texts.contains(QStringLiteral("Añadir al diccionario")));
    menu->actions().at(chosen)->trigger();
    EXPECT_EQ(letter.document()->toPlainText(), QStringLiteral("Una asociación cultural"));

    // A correct word gets the plain menu.
    at.setPosition(20);
    // Position 20 lies inside cultural, characters 15 to 22 of the new text, a word the checker
    // accepts; asociación has the same length as the word it replaced, so the positions still
    // hold.
    std::unique_ptr<QMenu> plain(edit.createSpellingMenu(edit.cursorRect(at).center()));
    EXPECT_FALSE(plain->actions().isEmpty());
    EXPECT_NE(plain->actions().first()->text(), QStringLiteral("Añadir al diccionario"));
    for (QAction *a : plain->actions())
        EXPECT_NE(a->text(), QStringLiteral("Ignorar todas"));
}

} // namespace
