// A text window for desktop tests that says where its caret is: an editor at a fixed place
// on the screen holding --text, its caret at --caret (a character offset; the end when
// missing), and after every caret move the caret's column and the top and bottom of its line
// in screen pixels written to --caret-file as "x top bottom", from the editor's own layout
// rather than from anything it tells the accessibility bus.
#include <QApplication>
#include <QFile>
#include <QTextEdit>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString text, caret_file;
    int caret = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--text") text = QString::fromUtf8(argv[++i]);
        else if (a == "--caret") caret = std::stoi(argv[++i]);
        else if (a == "--caret-file") caret_file = argv[++i];
    }
    QTextEdit editor;
    editor.setAcceptRichText(false);
    editor.setWindowTitle("Parlomo caret window");
    QFont font = editor.font();
    font.setPointSize(16);
    editor.setFont(font);
    editor.setPlainText(text);
    editor.setGeometry(120, 160, 640, 360);

    auto write_caret = [&] {
        if (caret_file.isEmpty()) return;
        const QRect r = editor.cursorRect();
        const QPoint top = editor.viewport()->mapToGlobal(r.topLeft());
        QFile f(caret_file + ".tmp");
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
        f.write(QString("%1 %2 %3\n").arg(top.x()).arg(top.y()).arg(top.y() + r.height()).toUtf8());
        f.close();
        QFile::remove(caret_file);
        f.rename(caret_file);
    };
    QObject::connect(&editor, &QTextEdit::cursorPositionChanged, write_caret);

    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(caret < 0 ? static_cast<int>(text.size()) : caret);
    editor.setTextCursor(cursor);
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    QTimer::singleShot(0, [&] {
        editor.activateWindow();
        write_caret();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
