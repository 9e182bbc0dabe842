#pragma once

// A Word document read once, to be filled many times.
//
//     document::Document letter = document::Document::open(u"报表模板/通知.docx"_s);
//     document::Replacer fill(letter, { u"第1处待替换"_s, u"第2处待替换"_s });
//     fill.save(u"word报表/1.doc"_s, { u"张三"_s, u"技术部"_s });
//
// Recognises the content, never the file name:
//  - an OOXML package (docx, docm, dotx, dotm);
//  - a password-protected package (ECMA-376 encryption in a compound file),
//    opened with the given password; an empty password tries the built-in
//    write-protection password;
//  - a legacy Word document (.doc, a compound file with a WordDocument
//    stream), converted once to OOXML with LibreOffice
//    (`soffice --headless --convert-to docx`) when it is installed, and
//    refused with Unsupported naming the file and the remedy when it is not.
//
// The document is immutable once open: a Replacer plans its replacements and
// writes new packages from it, so one parse serves every document of a run.
// A new package copies every part except the main document part (and, for a
// template, the content types) byte for byte from the original; a template's
// main part gets the document content type, so the result is a document.
//
// Errors: open() and fromData() throw FileError (cannot read), FormatError
// (not a Word document, or damaged), WrongPassword, TamperedFile, Unsupported
// (an encryption not read, or a legacy document without LibreOffice) and
// Error (the conversion failed). Every message names the file.

#include <QByteArray>
#include <QString>

#include <memory>

namespace document {

namespace detail {
class MainPart;
struct DocumentData;
} // namespace detail

class Document
{
public:
    static Document open(const QString &path, const QString &password = {});
    // `fileName` names the document in messages.
    static Document fromData(
        const QByteArray &content, const QString &password = {}, const QString &fileName = {});

    Document(Document &&other) noexcept;
    Document &operator=(Document &&other) noexcept;
    ~Document();

    // The path given to open(); empty for fromData().
    QString filePath() const;
    // Whether the main part carries a template content type (dotx, dotm).
    bool isTemplate() const;
    // Whether it was read through the decryption, or converted from .doc.
    bool wasEncrypted() const;
    bool wasConverted() const;

    // The main text: the paragraphs' texts (see Replacer for what counts),
    // each followed by '\n'; tabs and line breaks as '\t' and '\n'.
    QString text() const;

    // The package with `mainPart` as its main document part, every other part
    // copied (see above); encrypted with agile encryption when `password` is
    // not empty. Throws Error when the package cannot be written.
    QByteArray packageWith(const QByteArray &mainPart, const QString &password = {}) const;

    const detail::MainPart &mainPart() const;

private:
    Document();

    std::unique_ptr<detail::DocumentData> d;
};

} // namespace document
