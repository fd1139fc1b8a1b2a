// Several sources in one window: each row's source in a column of its own, the header's and the
// status bar's count of them, a pattern's new file, and the list of sources with their states.
#include "gui_test_support.h"
#include "tail_test_support.h"

#include "core/row_level.h"
#include "ui/main_window.h"
#include "ui/row_views.h"
#include "ui/window_ids.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/stattext.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kLoggingScript[] = "function handleLine(row, text) { log(text); }\n"
                              "function getColumns() { return []; }\n";

class SourcesTest : public ::testing::Test {
protected:
    void TearDown() override { CloseMainWindow(m_window); }

    void Open(std::vector<SourceName> names) {
        WriteFile(m_dir.File("log.js"), kLoggingScript);
        m_window = new MainWindow(std::move(names), m_dir.File("log.js"));
        PlaceAndShow(*m_window);
        SendIdlePasses(m_window, 2);
    }
    // The rows as the list shows them: "source|text" where there is a source column.
    std::vector<std::string> Shown() const {
        RowListCtrl* list = m_window->GetLogView().List();
        std::vector<std::string> shown;
        for (long item = 0; item < list->GetItemCount(); ++item) {
            std::string row = list->GetItemText(item, 0).utf8_string();
            if (list->GetColumnCount() == 2)
                row += "|" + list->GetItemText(item, 1).utf8_string();
            shown.push_back(row);
        }
        return shown;
    }
    // The image the list draws before the text of `item`'s first cell; -1 for none.
    int ImageOf(long item) const {
        wxListItem cell;
        cell.SetId(item);
        cell.SetColumn(0);
        cell.SetMask(wxLIST_MASK_IMAGE);
        m_window->GetLogView().List()->GetItem(cell);
        return cell.GetImage();
    }
    // The colour at (x, y) of image `image` of the list's small images, as 0xRRGGBB.
    uint32_t ImagePixel(int image, int x, int y) const {
        const wxImage picture = m_window->GetLogView()
                                    .List()
                                    ->GetImageList(wxIMAGE_LIST_SMALL)
                                    ->GetBitmap(image)
                                    .ConvertToImage();
        return uint32_t(picture.GetRed(x, y)) << 16 | uint32_t(picture.GetGreen(x, y)) << 8 |
               picture.GetBlue(x, y);
    }
    std::string Header() const { return MonitoredText(m_window); }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

} // namespace

TEST_F(SourcesTest, EachRowNamesItsSourceAndANewFileOfAPatternComesWithItsDivider) {
    WriteFile(m_dir.File("a.log"), "2026-01-01T10:00:00 a one\n2026-01-01T10:00:02 a two\n");
    WriteFile(m_dir.File("b.log"), "2026-01-01T10:00:01 b one\n");
    std::filesystem::create_directory(m_dir.File("svc"));
    const std::string pattern = m_dir.File("svc/*.log");
    Open({{m_dir.File("a.log")}, {m_dir.File("b.log")}, {pattern}});
    // Merged by time, each with its source's name.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a.log|2026-01-01T10:00:00 a one",
                                                 "b.log|2026-01-01T10:00:01 b one",
                                                 "a.log|2026-01-01T10:00:02 a two"}));
    EXPECT_EQ(m_window->GetLogView().List()->GetColumnCount(), 2);
    EXPECT_EQ(Header().rfind("2 sources: ", 0), 0u) << Header();
    EXPECT_EQ(StatusText(m_window, 0), "2 sources..");

    // A new file of the pattern: its divider row and its lines carry its name.
    AppendFile(m_dir.File("b.log"), "b later\n");
    SendIdlePasses(m_window, 2);
    // Found as it appears, through the folder's change notification.
    WriteFile(m_dir.File("svc/new.log"), "fresh\n");
    EXPECT_TRUE(WaitUntil([&] { return Shown().size() == 6; }));
    SendIdlePasses(m_window, 3);
    const std::vector<std::string> shown = Shown();
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[3], "b.log|b later");
    EXPECT_EQ(shown[4], "new.log|--- New file " + m_dir.File("svc/new.log") +
                            ": reading it from its start ---");
    EXPECT_EQ(shown[5], "new.log|fresh");
    EXPECT_EQ(Header().rfind("3 sources: ", 0), 0u) << Header();
    EXPECT_EQ(StatusText(m_window, 0), "3 sources..");

    // The list of the sources, each with its state, counts and last divider.
    const std::string expected =
        "1. a.log (" + m_dir.File("a.log") + "): following; 2 lines, 52 bytes read\n" +
        "2. b.log (" + m_dir.File("b.log") + "): following; 2 lines, 34 bytes read\n" +
        "3. new.log (" + m_dir.File("svc/new.log") +
        "): following; 1 lines, 6 bytes read; last divider: New file " + m_dir.File("svc/new.log") +
        ": reading it from its start\n" + pattern + ": 1 files followed\n";
    wxTEST_DIALOG(SendCommand(m_window, ID_MENU_SOURCES),
                  ExpectMessageBox("Sources", wxString::FromUTF8(expected)));

    // Reload: the column stays, every source read again.
    SendCommand(m_window, ID_TOOL_RELOAD_LOG);
    SendIdlePasses(m_window, 3);
    EXPECT_EQ(m_window->GetLogView().List()->GetColumnCount(), 2);
    EXPECT_EQ(Shown().size(), 6u - 1) << "no divider for the files found at the reload";
}

TEST_F(SourcesTest, AFileAloneHasNoSourceColumnAndAPatternWaitsForItsFirstFile) {
    WriteFile(m_dir.File("a.log"), "one\n");
    const std::string pattern = m_dir.File("none/*.log");
    Open({{m_dir.File("a.log")}, {pattern}});
    EXPECT_EQ(Shown(), std::vector<std::string>{"one"});
    EXPECT_EQ(StatusText(m_window, 0), "Monitoring log..");
    const std::string expected = "1. a.log (" + m_dir.File("a.log") +
                                 "): following; 1 lines, 4 bytes read\n" + pattern +
                                 ": no file matches yet; waiting for one\n";
    wxTEST_DIALOG(SendCommand(m_window, ID_MENU_SOURCES),
                  ExpectMessageBox("Sources", wxString::FromUTF8(expected)));
}

TEST_F(SourcesTest, EachSourcesRowsShowASquareOfItsOwnColourBeforeItsName) {
    WriteFile(m_dir.File("a.log"), "2026-01-01T10:00:00 a one\n2026-01-01T10:00:03 a two\n");
    WriteFile(m_dir.File("b.log"), "2026-01-01T10:00:01 b one\n");
    WriteFile(m_dir.File("c.log"), "2026-01-01T10:00:02 c one\n");
    Open({{m_dir.File("a.log")}, {m_dir.File("b.log")}, {m_dir.File("c.log")}});
    // A row of the script's own, outside any line, has no source.
    EvalInWindow(m_window, "log('of no source')");
    SendIdlePasses(m_window, 2);
    ASSERT_EQ(Shown(), (std::vector<std::string>{
                           "a.log|2026-01-01T10:00:00 a one", "b.log|2026-01-01T10:00:01 b one",
                           "c.log|2026-01-01T10:00:02 c one", "a.log|2026-01-01T10:00:03 a two",
                           "|of no source"}));
    // Each source's square, by the order the sources were found; none for the last row.
    const int expected[] = {0, 1, 2, 0, -1};
    for (long item = 0; item < 5; ++item)
        EXPECT_EQ(ImageOf(item), expected[item]) << "row " << item;
    // The squares are the sources' colours inside a dark rim, and tell the sources apart.
    int side = 0;
    int height = 0;
    m_window->GetLogView().List()->GetImageList(wxIMAGE_LIST_SMALL)->GetSize(0, side, height);
    EXPECT_EQ(side, height);
    EXPECT_LE(height, m_window->GetLogView().List()->GetCharHeight()) << "rows keep their height";
    for (int image : {0, 1, 2}) {
        EXPECT_EQ(ImagePixel(image, side / 2, side / 2), LogView::kSourceColours[image]) << image;
        EXPECT_EQ(ImagePixel(image, 0, 0), LogView::kSourceRimColour) << image;
    }
    EXPECT_NE(ImagePixel(0, side / 2, side / 2), ImagePixel(1, side / 2, side / 2));
    EXPECT_NE(ImagePixel(1, side / 2, side / 2), ImagePixel(2, side / 2, side / 2));
    EXPECT_NE(ImagePixel(0, side / 2, side / 2), ImagePixel(2, side / 2, side / 2));

    // What the window shows in b.log's cell, read from the screen once the list has painted.
    RowListCtrl* list = m_window->GetLogView().List();
    list->Refresh();
    list->Update();
    RunIdlePasses(3);
    wxRect cell;
    ASSERT_TRUE(list->GetSubItemRect(1, 0, cell));
    const wxPoint onScreen = list->ClientToScreen(cell.GetPosition());
    wxBitmap grabbed(cell.width, cell.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(grabbed);
        memory.Blit(0, 0, cell.width, cell.height, &screen, onScreen.x, onScreen.y);
    }
    const wxImage shown = grabbed.ConvertToImage();
    int matching = 0;
    for (int y = 0; y < shown.GetHeight(); ++y)
        for (int x = 0; x < shown.GetWidth(); ++x)
            matching += (uint32_t(shown.GetRed(x, y)) << 16 | uint32_t(shown.GetGreen(x, y)) << 8 |
                         shown.GetBlue(x, y)) == LogView::kSourceColours[1];
    EXPECT_GE(matching, (side - 2) * (side - 2)) << "b.log's square is on the screen";
}

TEST(SourceColoursTest, NoSquareLooksLikeAnErrorOrAWarningOrLikeAnother) {
    for (size_t i = 0; i < LogView::kSourceColourCount; ++i) {
        const uint32_t colour = LogView::kSourceColours[i];
        EXPECT_EQ(LevelOfColour(RowColours::kSet | colour), RowLevel::None) << std::hex << colour;
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(colour, LogView::kSourceColours[j]);
    }
}

// "Reload log" with a FIFO among files: the files' rows come again from their start, the stream
// goes on where it was (what was written to it before the Reload and not shown yet comes once),
// and nothing is shown twice.
TEST_F(SourcesTest, ReloadWithAStreamAmongFilesReadsTheFilesAgainAndTheStreamGoesOn) {
    WriteFile(m_dir.File("a.log"), "2026-01-01T10:00:00 a one\n");
    WriteFile(m_dir.File("b.log"), "2026-01-01T10:00:01 b one\n");
    const std::string fifo = m_dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Open({{m_dir.File("a.log")}, {fifo, StartPosition::FileEnd}, {m_dir.File("b.log")}});
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const auto writeStream = [writer](const std::string& text) {
        ASSERT_EQ(write(writer, text.data(), text.size()), ssize_t(text.size()));
    };
    // The rows of the files, and those of the stream, each in their order.
    const auto rowsOf = [this](bool stream) {
        std::vector<std::string> rows;
        for (const std::string& row : Shown())
            if ((row.rfind("pipe|", 0) == 0) == stream)
                rows.push_back(row);
        return rows;
    };
    const std::vector<std::string> files = {"a.log|2026-01-01T10:00:00 a one",
                                            "b.log|2026-01-01T10:00:01 b one"};
    writeStream("s1\n");
    EXPECT_TRUE(WaitUntil([&] { return Shown().size() == 3; }));
    EXPECT_EQ(rowsOf(false), files);
    EXPECT_EQ(rowsOf(true), std::vector<std::string>{"pipe|s1"});

    writeStream("s2\n");
    SendCommand(m_window, ID_TOOL_RELOAD_LOG);
    writeStream("s3\n");
    EXPECT_TRUE(WaitUntil([&] { return Shown().size() == 4; }));
    SendIdlePasses(m_window, 2);
    EXPECT_EQ(rowsOf(false), files);
    EXPECT_EQ(rowsOf(true), (std::vector<std::string>{"pipe|s2", "pipe|s3"}));
    EXPECT_EQ(StatusText(m_window, 0), "3 sources..");
    // Both go on.
    writeStream("s4\n");
    AppendFile(m_dir.File("a.log"), "a two\n");
    EXPECT_TRUE(WaitUntil([&] { return Shown().size() == 6; }));
    EXPECT_EQ(rowsOf(false), (std::vector<std::string>{files[0], files[1], "a.log|a two"}));
    EXPECT_EQ(rowsOf(true), (std::vector<std::string>{"pipe|s2", "pipe|s3", "pipe|s4"}));
    close(writer);
}

TEST(SourceColumnTest, EachRowShowsTheSourceItWasToldOf) {
    // Rows are told of in order, some never (the idle notice's), some as of no source (a row the
    // script logs outside a line); the rows of one source in a row are kept as one run.
    constexpr uint32_t kNone = LogView::kNoSource;
    struct Case {
        const char* what;
        std::vector<std::pair<size_t, uint32_t>> told;
        std::vector<std::string> shown;
    } cases[] = {
        {"one source", {{0, 0}, {1, 0}, {2, 0}}, {"a.log", "a.log", "a.log"}},
        {"a row never told between", {{0, 0}, {2, 0}}, {"a.log", "", "a.log"}},
        {"rows never told before", {{2, 1}}, {"", "", "b.log"}},
        {"one of no source between", {{0, 0}, {1, kNone}, {2, 0}}, {"a.log", "", "a.log"}},
        {"turns", {{0, 0}, {1, 1}, {2, 1}, {3, 0}}, {"a.log", "b.log", "b.log", "a.log"}},
        {"rows not told yet", {{0, 1}}, {"b.log", "", ""}},
    };
    const std::vector<std::string> names = {"a.log", "b.log"};
    auto* frame = new wxFrame(nullptr, wxID_ANY, "sources");
    auto* list = new RowListCtrl(frame, wxID_ANY, wxSize(400, 300), wxLC_REPORT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows;
        LogView view(list, rows);
        list->DeleteAllColumns();
        AppendColumn(list, "Message", 300);
        view.ShowSources(&names);
        for (size_t row = 0; row < c.shown.size(); ++row) {
            rows.AppendLogRow("row " + std::to_string(row), std::nullopt, RowColours{});
            for (const auto& [toldRow, source] : c.told)
                if (toldRow == row)
                    view.SetRowSource(row, source);
        }
        view.SyncRowCount();
        std::vector<std::string> shown;
        for (long item = 0; item < list->GetItemCount(); ++item)
            shown.push_back(list->GetItemText(item, 0).utf8_string());
        EXPECT_EQ(shown, c.shown);
        view.ForgetRows();
    }
    frame->Destroy();
}
