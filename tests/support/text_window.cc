// A real text window for desktop tests: an editor that takes the focus, writes its whole
// text to --text-file after every change, and appends every key press it receives to
// --keys-file as "<Qt key> <modifier bits> <text as hex>", one line each.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

class RecordingEditor : public QPlainTextEdit {
public:
    explicit RecordingEditor(QString keys_file) : keys_file_(std::move(keys_file)) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!keys_file_.isEmpty()) {
            QFile f(keys_file_);
            if (f.open(QIODevice::Append)) {
                f.write(QString("%1 %2 %3\n")
                            .arg(e->key())
                            .arg(int(e->modifiers()))
                            .arg(QString(e->text().toUtf8().toHex()))
                            .toUtf8());
            }
        }
        QPlainTextEdit::keyPressEvent(e);
    }

private:
    QString keys_file_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString text_file, keys_file;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string a = argv[i];
        if (a == "--text-file") text_file = argv[++i];
        else if (a == "--keys-file") keys_file = argv[++i];
    }
    RecordingEditor editor(keys_file);
    editor.setWindowTitle("Parlomo test editor");
    editor.resize(640, 320);
    QObject::connect(&editor, &QPlainTextEdit::textChanged, [&] {
        if (text_file.isEmpty()) return;
        QFile f(text_file + ".tmp");
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(editor.toPlainText().toUtf8());
            f.close();
            QFile::remove(text_file);
            f.rename(text_file);
        }
    });
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    QTimer::singleShot(0, [&] {
        editor.activateWindow();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
