// Writes the demo letter "Carta Las Palmeras.rvf": the notice of the general meeting of the demo
// association, with its letterhead picture and the merge fields of the member list, in the
// program's own letter format. With --sepa it writes instead the shipped letter "Orden de
// domiciliación de adeudo directo SEPA.rvf": the mandate each member paying by direct debit
// signs, with the creditor's and the mandate's data as merge fields. Each letter is the same on
// every run.
//
// Usage: kv_make_letter [--sepa] <output.rvf>

#include "platform/richtext/MergeFields.h"
#include "platform/richtext/RichDocument.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <cstdio>

namespace
{

// The letterhead: two palm trees under the sun, drawn here so the letter owes nothing to any
// picture file.
QByteArray letterheadPicture()
{
    // A 96 by 96 canvas: the sun is a circle of radius 14 centred at (66, 26), and a 12-pixel band
    // fills the bottom from y 84, the line the palms stand on.
    QImage image(96, 96, QImage::Format_ARGB32);
    // A QImage of this format starts with undefined pixels, so filling it first keeps the encoded
    // picture identical on every run.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xB1, 0x34));
    p.drawEllipse(QPointF(66, 26), 14, 14);
    p.setBrush(QColor(0x2E, 0x86, 0xC1));
    p.drawRect(QRectF(0, 84, 96, 12));
    // Draws one palm: x is the foot of the trunk, height how far the crown rises above y 84, and
    // lean how far the crown sits right of the foot (negative leans left). The trunk is a closed
    // shape 6 wide at y 86, just inside the band, narrowing to 3 at the crown, and both sides bend
    // through control points shifted by lean / 2.
    auto palm = [&p](double x, double height, double lean) {
        const QPointF top(x + lean, 84 - height);
        QPainterPath trunk;
        trunk.moveTo(x - 3, 86);
        trunk.quadTo(x + lean / 2 - 2, 84 - height / 2, top.x() - 1.5, top.y());
        trunk.lineTo(top.x() + 1.5, top.y());
        trunk.quadTo(x + lean / 2 + 2, 84 - height / 2, x + 3, 86);
        trunk.closeSubpath();
        p.setBrush(QColor(0x8B, 0x5A, 0x2B));
        p.drawPath(trunk);
        p.setBrush(QColor(0x1E, 0x8C, 0x45));
        // Each frond is a 24 by 7 ellipse whose left end sits on the crown, turned by the angle in
        // degrees, so the six leaves fan out from the same point.
        for (const int angle : {-150, -110, -70, -30, 10, 200}) {
            // save and restore undo each frond's translate and rotate, otherwise every rotation
            // would add to the one before.
            p.save();
            p.translate(top);
            p.rotate(angle);
            p.drawEllipse(QRectF(0, -3.5, 24, 7));
            p.restore();
        }
    };
    // The taller palm: with x 30, height 58 and lean 8, its crown is at (38, 26); the second
    // palm's crown is at (50, 40), leaning left.
    palm(30, 58, 8);
    palm(56, 44, -6);
    // The painter is ended before the image is encoded, so every stroke is in the pixels that are
    // saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded as PNG into memory; build hands these bytes to addPicture.
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes text in which «Name» stands for the merge field of that column.
void write(QTextCursor &cursor, const QString &text)
{
    // Only ASCII letters count as a column name, so a mark holding accents, digits or spaces stays
    // in the letter as plain text.
    static const QRegularExpression mark(QStringLiteral("«([A-Za-z]+)»"));
    qsizetype from = 0;
    // Each match adds the plain text between the end of the previous mark and the start of this
    // one, then the field. For "«CP» «Poblacion» («Provincia»)" the result is field CP, " ", field
    // Poblacion, " (", field Provincia, ")".
    for (auto it = mark.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        cursor.insertText(text.mid(from, m.capturedStart() - from));
        kv::insertField(cursor, m.captured(1));
        from = m.capturedEnd();
    }
    // Adds the text after the last mark, or the whole text when there is no mark at all.
    cursor.insertText(text.mid(from));
}

// The character format of a run of text: size in points, bold or normal weight, and the text
// colour (black by default).
QTextCharFormat textFormat(int pointSize, bool bold = false, QColor colour = Qt::black)
{
    QTextCharFormat f;
    f.setFontPointSize(pointSize);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setForeground(colour);
    return f;
}

// The paragraph format: alignment, and spaceAfter becomes the block's bottom margin, which is the
// gap before the next paragraph.
QTextBlockFormat paragraph(Qt::Alignment align = Qt::AlignLeft, double spaceAfter = 0)
{
    QTextBlockFormat f;
    f.setAlignment(align);
    f.setBottomMargin(spaceAfter);
    return f;
}

void build(kv::RichDocument &letter)
{
    QPageLayout page = kv::RichDocument::defaultPageLayout();
    // The left margin is wider than the other three.
    page.setMargins(QMarginsF(25, 20, 20, 20));
    letter.setPageLayout(page);
    letter.setProperties(
        {{QStringLiteral("Título"), QStringLiteral("Convocatoria de la Junta General Ordinaria")},
         {QStringLiteral("Autor"), QStringLiteral("Comunidad Las Palmeras")}});

    QTextCursor c(letter.document());
    const QTextCharFormat body = textFormat(11);
    const QColor grey(0x55, 0x55, 0x55);

    // Letterhead.
    c.setBlockFormat(paragraph());
    // The picture is stored in the letter under the name addPicture returns, and insertPictureItem
    // places that stored picture at the cursor, in the letter's first block.
    const QString logo = letter.addPicture(QStringLiteral("palmeras.png"), letterheadPicture());
    letter.insertPictureItem(c, logo);
    // The character format given to insertBlock applies to the text inserted next, so each line
    // below gets its size and colour from the insertBlock call that opens it.
    c.insertBlock(paragraph(), textFormat(16, true, QColor(0x1E, 0x6B, 0x3A)));
    c.insertText(QStringLiteral("Comunidad Las Palmeras"));
    c.insertBlock(paragraph(Qt::AlignLeft, 24), textFormat(9, false, grey));
    c.insertText(QStringLiteral("Avenida de las Palmeras, 12 · 03540 Alicante · "
                                "tesoreria@laspalmeras.example"));

    // The member's address, as a window envelope shows it.
    c.insertBlock(paragraph(), body);
    // Each address line is its own block; the last one has the 24 margin that separates the
    // address from the date.
    write(c, QStringLiteral("«Tratamiento» «Nombre» «Apellidos»"));
    c.insertBlock(paragraph(), body);
    write(c, QStringLiteral("«Direccion»"));
    c.insertBlock(paragraph(Qt::AlignLeft, 24), body);
    write(c, QStringLiteral("«CP» «Poblacion» («Provincia»)"));

    c.insertBlock(paragraph(Qt::AlignRight, 18), body);
    c.insertText(QStringLiteral("Alicante, 2 de marzo de 2026"));
    c.insertBlock(paragraph(Qt::AlignLeft, 12), textFormat(11, true));
    c.insertText(QStringLiteral("Asunto: convocatoria de la Junta General Ordinaria"));

    c.insertBlock(paragraph(Qt::AlignLeft, 8), body);
    write(c, QStringLiteral("Estimado/a «Nombre»:"));
    c.insertBlock(paragraph(Qt::AlignJustify, 8), body);
    c.insertText(QStringLiteral(
        "Por la presente le convocamos a la Junta General Ordinaria de la Comunidad Las "
        "Palmeras, que se celebrará el sábado 21 de marzo de 2026 en el salón social, a las "
        "18:00 horas en primera convocatoria y a las 18:30 en segunda, con el siguiente orden "
        "del día:"));

    // The agenda is a decimal numbered list. createList turns the first item's block into the
    // list, and every later item gets a new block that is then added to the list.
    QTextListFormat numbered;
    numbered.setStyle(QTextListFormat::ListDecimal);
    const char *const agenda[] = {
        "Lectura y aprobación, si procede, del acta de la sesión anterior.",
        "Estado de cuentas del ejercicio 2025 y presupuesto para 2026.",
        "Actividades de primavera y reserva de las pistas y del salón social.",
        "Ruegos y preguntas.",
    };
    c.insertBlock(paragraph(), body);
    QTextList *list = c.createList(numbered);
    for (size_t i = 0; i < std::size(agenda); ++i) {
        if (i > 0) {
            // The block format passed here has no list in it, so the new block belongs to the list
            // only once list->add adds it.
            c.insertBlock(paragraph(), body);
            list->add(c.block());
        }
        c.insertText(QString::fromUtf8(agenda[i]));
    }

    c.insertBlock(paragraph(Qt::AlignJustify, 8), body);
    // The paragraph after the agenda must not be numbered: the block is detached from any list,
    // its indent cleared and its top margin set to 8 to keep it apart from the last item, and it
    // is removed from whatever list the cursor still reports.
    QTextBlockFormat plain = c.blockFormat();
    plain.setObjectIndex(-1);
    plain.setIndent(0);
    plain.setTopMargin(8);
    c.setBlockFormat(plain);
    if (QTextList *inList = c.currentList())
        inList->remove(c.block());
    c.insertText(QStringLiteral(
        "Estos son los datos que constan en nuestro registro; si alguno no es correcto, "
        "comuníquenoslo en la conserjería o respondiendo a este correo:"));

    // The member's data, in a small table.
    QTextTableFormat table;
    table.setBorder(0.5);
    table.setBorderBrush(QColor(0x99, 0x99, 0x99));
    table.setCellPadding(4);
    table.setCellSpacing(0);
    table.setWidth(QTextLength(QTextLength::PercentageLength, 70));
    table.setAlignment(Qt::AlignHCenter);
    const std::pair<const char *, const char *> rows[] = {
        {"Código de asociado", "«Codigo»"},
        {"Forma de pago", "«FormaPago»"},
        {"Correo electrónico", "«Email»"},
        {"Saldo de su cuenta", "«Saldo» €"},
    };
    // insertTable leaves c in the first cell. The table is filled through separate cursors at the
    // start of each cell: labels in bold, and values with their format set before write, so both
    // the plain text and the fields are 10 points.
    QTextTable *data = c.insertTable(int(std::size(rows)), 2, table);
    for (int r = 0; r < int(std::size(rows)); ++r) {
        QTextCursor label = data->cellAt(r, 0).firstCursorPosition();
        label.insertText(QString::fromUtf8(rows[r].first), textFormat(10, true));
        QTextCursor value = data->cellAt(r, 1).firstCursorPosition();
        value.setCharFormat(textFormat(10));
        write(value, QString::fromUtf8(rows[r].second));
    }
    // Moving to End puts c in the empty block after the table, so the next paragraph comes below
    // it.
    c.movePosition(QTextCursor::End);

    // This paragraph reuses that empty block, so it gets its format here instead of from
    // insertBlock.
    c.setBlockFormat(paragraph(Qt::AlignJustify, 8));
    c.setCharFormat(body);
    c.insertText(QStringLiteral(
        "Si no puede asistir, puede delegar su voto en otro socio entregando en la conserjería "
        "el impreso de representación antes de la reunión. Un saldo negativo indica una "
        "cantidad pendiente de pago."));
    c.insertBlock(paragraph(Qt::AlignLeft, 36), body);
    c.insertText(QStringLiteral("Un cordial saludo,"));
    c.insertBlock(paragraph(), textFormat(11, true));
    c.insertText(QStringLiteral("La Junta Directiva"));
    c.insertBlock(paragraph(), body);
    c.insertText(QStringLiteral("Comunidad Las Palmeras"));
    letter.document()->setModified(false);
}

// The SEPA core direct debit mandate, in the wording the Spanish banks give their customers.
void buildSepaMandate(kv::RichDocument &letter)
{
    // The mandate uses tighter margins than the letter, and 10 points for its body text.
    QPageLayout page = kv::RichDocument::defaultPageLayout();
    page.setMargins(QMarginsF(20, 18, 20, 18));
    letter.setPageLayout(page);
    letter.setProperties({{QStringLiteral("Título"),
                           QStringLiteral("Orden de domiciliación de adeudo directo SEPA")},
                          {QStringLiteral("Autor"), QStringLiteral("Kovaria")}});
    QTextCursor c(letter.document());
    const QTextCharFormat body = textFormat(10);
    const QColor grey(0x55, 0x55, 0x55);

    // A new document already has one empty block, so the title is written into it by setting its
    // formats rather than by inserting a block.
    c.setBlockFormat(paragraph(Qt::AlignHCenter));
    c.setCharFormat(textFormat(14, true));
    c.insertText(QStringLiteral("Orden de domiciliación de adeudo directo SEPA"));
    c.insertBlock(paragraph(Qt::AlignHCenter, 14), textFormat(10, false, grey));
    c.insertText(QStringLiteral("SEPA Direct Debit Mandate"));

    QTextTableFormat table;
    table.setBorder(0.5);
    table.setBorderBrush(QColor(0x99, 0x99, 0x99));
    table.setCellPadding(4);
    table.setCellSpacing(0);
    table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // Adds a bold heading block, then a two-column table with one row per pair, all with the same
    // table format, and leaves c at the end of the document, below the table. An empty value
    // leaves its cell blank.
    const auto rowsTable = [&](const char *title,
                               std::initializer_list<std::pair<const char *, const char *>> rows) {
        c.insertBlock(paragraph(Qt::AlignLeft, 4), textFormat(11, true));
        c.insertText(QString::fromUtf8(title));
        QTextTable *t = c.insertTable(int(rows.size()), 2, table);
        int r = 0;
        for (const auto &[label, value] : rows) {
            QTextCursor l = t->cellAt(r, 0).firstCursorPosition();
            l.insertText(QString::fromUtf8(label), textFormat(9, true));
            QTextCursor v = t->cellAt(r, 1).firstCursorPosition();
            v.setCharFormat(textFormat(10));
            write(v, QString::fromUtf8(value));
            ++r;
        }
        c.movePosition(QTextCursor::End);
    };

    rowsTable("A cumplimentar por el acreedor",
              {{"Referencia de la orden de domiciliación", "«MandatoRef»"},
               {"Identificador del acreedor", "«AcreedorId»"},
               {"Nombre del acreedor", "«AcreedorNombre»"},
               {"Dirección", "«AcreedorDireccion»"},
               {"Código postal, población y provincia", "«AcreedorPoblacion»"},
               {"País", "España"}});

    // This formats the empty block after the creditor's table; insertBlock then starts a new
    // block, so an empty paragraph stays between the table and the legal text.
    c.setBlockFormat(paragraph(Qt::AlignJustify, 8));
    c.setCharFormat(body);
    c.insertBlock(paragraph(Qt::AlignJustify, 8), body);
    c.insertText(QStringLiteral(
        "Mediante la firma de esta orden de domiciliación, el deudor autoriza (A) al acreedor a "
        "enviar instrucciones a la entidad del deudor para adeudar su cuenta y (B) a la entidad "
        "para efectuar los adeudos en su cuenta siguiendo las instrucciones del acreedor. Como "
        "parte de sus derechos, el deudor está legitimado al reembolso por su entidad en los "
        "términos y condiciones del contrato suscrito con la misma. La solicitud de reembolso "
        "deberá efectuarse dentro de las ocho semanas que siguen a la fecha de adeudo en cuenta. "
        "Puede obtener información adicional sobre sus derechos en su entidad financiera."));

    // The last two rows have empty values, so the date, the place and the signature are left
    // blank.
    rowsTable("A cumplimentar por el deudor",
              {{"Nombre del deudor", "«Empresa» «Nombre» «Apellidos»"},
               {"Dirección del deudor", "«Direccion»"},
               {"Código postal, población y provincia", "«CP» «Poblacion» («Provincia»)"},
               {"País del deudor", "«Pais»"},
               {"Swift BIC (puede contener 8 u 11 posiciones)", "«BIC»"},
               {"Número de cuenta (IBAN)", "«IBAN»"},
               {"Tipo de pago", "Pago recurrente"},
               {"Fecha y localidad", ""},
               {"Firma del deudor", ""}});

    c.insertBlock(paragraph(Qt::AlignJustify, 4), textFormat(8, false, grey));
    c.insertText(QStringLiteral(
        "Todos los campos han de ser cumplimentados obligatoriamente. Una vez firmada esta orden "
        "de domiciliación debe ser enviada al acreedor para su custodia. La referencia y la "
        "fecha de firma de la orden se anotan en los datos bancarios del asociado."));
    letter.document()->setModified(false);
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets QGuiApplication, which QImage and QPainter need here, start
    // without a display. Test mode makes QStandardPaths return its test locations instead of the
    // user's own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    // --sepa counts only with exactly three arguments. Any other call that does not have exactly
    // two prints the usage and exits with status 2.
    const bool sepa = argc == 3 && QByteArray(argv[1]) == "--sepa";
    if (argc != 2 && !sepa) {
        std::fprintf(stderr, "usage: kv_make_letter [--sepa] <output.rvf>\n");
        return 2;
    }
    kv::RichDocument letter;
    if (sepa)
        buildSepaMandate(letter);
    else
        build(letter);
    QString error;
    // The output path is always the last argument. If saving fails, the error text is printed and
    // the tool exits with status 1.
    if (!letter.save(QString::fromLocal8Bit(argv[argc - 1]), &error)) {
        std::fprintf(stderr, "letter: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
