#pragma once
// The letter as HTML for the bulk e-mail sender. The sender reads the file line by line and finds
// the pictures by the first src="..." of a line, beside the HTML file; it merges the marks
// «Campo» as plain text. So the export writes:
// - the HTML in UTF-8, with its charset declared and the title given (a name, never a folder);
// - each picture beside it as <base>N.<ext> ("carta1.jpg", "carta2.png"...), numbered in order of
//   first use, overwriting files of the same names;
// - each <img> tag on a line of its own, src="<base>N.<ext>" without a folder;
// - every merge field as the literal text «Campo».

#include <QString>

namespace kv
{

class RichDocument;

// Writes the document to htmlPath (for the sender, "carta.html" in the temporary folder) and its
// pictures beside it. Answers false with a Spanish message in *error when a file cannot be
// written.
bool exportHtml(const RichDocument &doc, const QString &htmlPath, const QString &title,
                QString *error = nullptr);

} // namespace kv
