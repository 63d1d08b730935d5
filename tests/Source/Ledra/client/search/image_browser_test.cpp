// The image browser: the grid's arithmetic held against its numbers; and the window
// offscreen on both engines: a folder's stored versions, a mapped folder's local
// files, a folder without pictures, the trash, the layout at two sizes, a click on a
// thumbnail of a folder and of a search result, closing and two windows at once, and
// a camera-sized picture kept reduced; and on SQLite a remote folder's current versions
// from the test service, and a server out of reach.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QScrollArea>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/client/search/image_browser_form.h"
#include "Source/Ledra/client/search/thumbnail_layout.h"
#include "Source/Ledra/remote/remote_items.h"
#include "Source/Ledra/remote/service/ledra_service.h"
#include "frond/dialogs.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/installed_server_list.h"
#include "tests/support/remote_service.h"
#include "tests/support/scripted_user.h"
#include "tests/support/service_guards.h"

namespace {

using namespace qor_test;

// Writes a fit as "WxH +left+top", or "none" where fitPicture gives no value, so that one string
// comparison covers all four numbers as well as the refusal.
std::string fitText(int width, int height, int size)
{
    const std::optional<PictureFit> fit = fitPicture(width, height, size);
    if (!fit)
        return "none";
    return std::to_string(fit->width) + "x" + std::to_string(fit->height) + " +" + std::to_string(fit->left) + "+" +
           std::to_string(fit->top);
}

TEST(ThumbnailLayout, APictureFitsItsSquareCentredAcrossAndOnTheBottom)
{
    struct Case {
        int width, height, size;
        const char* expected;
    };
    // The longer side takes the full size and the shorter one follows in proportion, in whole
    // pixels. For 100x200 at 150 the width becomes 75 and the left offset (150 - 75) / 2 = 37, the
    // half dropped. For 3x2 at 50 the height 33.3 becomes 33, which leaves 17 above the picture. A
    // side of zero or less has no fit.
    const Case cases[] = {
        {200, 100, 150, "150x75 +0+75"}, {100, 200, 150, "75x150 +37+0"}, {100, 100, 150, "150x150 +0+0"},
        {3, 2, 50, "50x33 +0+17"},       {0, 100, 150, "none"},           {100, 0, 150, "none"},
        {-5, 10, 150, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitText(c.width, c.height, c.size), c.expected) << c.width << "x" << c.height << " at " << c.size;
}

// How many cells the first row of an area holds.
int cellsInFirstRow(int areaWidth, int size)
{
    // advanceCell moves column and row in place. Each cell is counted before the step that leaves
    // it, so even an area too narrow for one cell gives 1: the first step already lands on row 1
    // and ends the loop.
    int column = 0;
    int row = 0;
    int count = 0;
    while (row == 0) {
        ++count;
        advanceCell(column, row, areaWidth, size);
    }
    return count;
}

TEST(ThumbnailLayout, ARowHoldsTheCellsThatEndWithinTheWidth)
{
    // Cells of 150 end at 150, 300 and 450; a fourth would end at 600, past the 500. Ten cells of
    // 50 end exactly on 500 and all stay.
    EXPECT_EQ(cellsInFirstRow(500, 150), 3);
    EXPECT_EQ(cellsInFirstRow(500, 50), 10);
    EXPECT_EQ(cellsInFirstRow(450, 150), 3) << "a cell that ends on the edge stays";
    EXPECT_EQ(cellsInFirstRow(100, 150), 1) << "a narrow area still takes one per row";
    // Across, a cell is as wide as the size: 2 * 150 = 300. Down, each row also has 20 pixels for
    // the caption: 1 * (150 + 20) = 170.
    EXPECT_EQ(cellPlace(2, 1, 150).x, 300);
    EXPECT_EQ(cellPlace(2, 1, 150).y, 170);
}

// Fixture for the window tests. It adds a stored folder to the rows of FileRows, makes real
// picture files for it, and reads an open window back as captions and rectangles that can be
// compared as text.
class ImageBrowser : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip in the base SetUp does not leave this function by itself; without the return the
        // inserts below would run without the base's preparation.
        if (IsSkipped())
            return;
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'bmp', 'image/bmp' )");
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'jpeg', 'image/jpeg' )");
        stored = store(ItemKind::folder, "Pictures", getCompanyVolume()->ID);
    }
    void TearDown() override
    {
        // The windows go first: a browser holds on to the folder it shows, and the base takes down
        // what the fixture built beneath it.
        closeAll();
        FileRows::TearDown();
    }

    // Every browser window closed and freed.
    static void closeAll()
    {
        // topLevelWidgets returns a list of its own, so closing windows inside the loop does not
        // disturb the iteration.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* browser = dynamic_cast<TImageBrowserForm*>(window))
                browser->close();
        // A window that deletes itself on close is only queued for deletion, and no event loop
        // runs here to carry that out. Sending the queued DeferredDelete events frees it at once.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Counts the browser windows that exist, hidden ones included. A closed window therefore still
    // counts until its deferred deletion was sent, which is why tests send those events before
    // they ask for 0 or 1.
    static int openBrowsers()
    {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            count += dynamic_cast<TImageBrowserForm*>(window) != nullptr ? 1 : 0;
        return count;
    }

    // A picture file made by ImageMagick at the path; the path.
    static std::string picture(const std::string& path, const char* size = "40x30")
    {
        // ImageMagick picks the file format from the ending of the path, so the same call makes
        // jpg and bmp files. The size is a "WxH" text; the quotes keep a path with blanks together
        // for the shell.
        commandOutput(std::string("convert -size ") + size + " gradient:red-blue '" + path + "'");
        return path;
    }

    // The captions in the order in which the thumbnails were added. Tests that read a folder sort
    // them first, since the order of its children is not what they check.
    static std::vector<std::string> captions(const TImageBrowserForm& form)
    {
        std::vector<std::string> texts;
        for (const ThumbNailViewer& thumbnail : form.thumbnails)
            texts.push_back(thumbnail.label->text().toStdString());
        return texts;
    }
    // Each thumbnail's picture control as "x,y wxh".
    static std::vector<std::string> places(const TImageBrowserForm& form)
    {
        std::vector<std::string> texts;
        for (const ThumbNailViewer& thumbnail : form.thumbnails) {
            // The geometry is relative to the parent widget and covers the fitted picture, not its
            // whole square: a 200x100 picture in the first cell at 150 reads "0,75 150x75".
            const QRect r = thumbnail.image->geometry();
            texts.push_back(std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
                            "x" + std::to_string(r.height()));
        }
        return texts;
    }

    // The folder "Pictures" in the company volume, made anew for each test; its files have their
    // contents as stored versions, unlike those of the mapped folder.
    ItemPointer stored;
};

// Guards the other tests: without Qt's JPEG plugin they would fail with missing thumbnails, which
// says little about the cause.
TEST_P(ImageBrowser, TheJpegReaderIsThere)
{
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("jpg")) << "the Qt image plugins are missing";
}

// Covers the way from the menu action to the window for stored versions. The text file lies
// between the two pictures, so leaving it out must not end the walk through the children.
TEST_P(ImageBrowser, AFolderShowsItsJpegAndBitmapVersionsByTheirNames)
{
    newFile("Sea", stored->ID, picture(work / "sources/sea.jpg"));
    newFile("Notes", stored->ID, source("notes.txt", "plain words\n"));
    newFile("Hill", stored->ID, picture(work / "sources/hill.bmp"));
    // Marks the children as not loaded, so that the action reads them again and finds the files
    // that were just added.
    stored->childrenLoaded = false;

    EXPECT_EQ(registeredAction("Image Browser").perform(stored), ActionResult::nothing);
    ASSERT_TRUE(imageBrowsers().newest());
    TImageBrowserForm& form = *imageBrowsers().newest();
    EXPECT_TRUE(form.isVisible());
    // A stored folder has no directory of its own to name, so the title is its path in the item
    // tree; a mapped folder shows its local path instead.
    EXPECT_EQ(form.windowTitle().toStdString(), std::string(getItemPath(*stored).getText()));
    std::vector<std::string> names = captions(form);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Hill", "Sea"}));
    EXPECT_EQ(form.folder.get(), stored.get());
    EXPECT_EQ(form.width(), TImageBrowserForm::designWidth);
    EXPECT_EQ(form.height(), TImageBrowserForm::designHeight);
}

TEST_P(ImageBrowser, AMappedFolderShowsItsLocalJpgAndBmpFilesInAnyCase)
{
    // The files get rows without a source, and the pictures are put straight into the mapped
    // directory. There the ending decides: "b.JPG" passes in capitals, while "a.jpeg" is left out
    // although SetUp registers jpeg as image/jpeg.
    for (const char* name : {"a.jpeg", "b.JPG", "c.bmp"}) {
        newFile(name, mapped->ID);
        picture(local + "/" + name);
    }
    mapped->childrenLoaded = false;

    registeredAction("Image Browser").perform(mapped);
    ASSERT_TRUE(imageBrowsers().newest());
    std::vector<std::string> names = captions(*imageBrowsers().newest());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b.JPG", "c.bmp"}));
    EXPECT_EQ(imageBrowsers().newest()->windowTitle().toStdString(), std::string(mapped->getPath(nullptr).getText()));
}

TEST_P(ImageBrowser, AFolderWithoutPicturesOpensNoWindowAndATrashedOneIsNotOffered)
{
    newFile("Notes", stored->ID, source("notes.txt", "plain words\n"));
    stored->childrenLoaded = false;
    // Must exist before the action runs, because it answers the message box in the user's place
    // and records its text and icon.
    ScriptedUser user;
    registeredAction("Image Browser").perform(stored);
    // Carries out a deletion that may still be queued, so that the checks below see whether a
    // window outlives the action.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(user.seen, (std::vector<std::string>{"box: No Images found [Image Browser]"}));
    ASSERT_EQ(user.forms.size(), 1u);
    EXPECT_EQ(user.forms[0].second, frond::BoxIcon::error);
    EXPECT_FALSE(imageBrowsers().newest());
    EXPECT_EQ(openBrowsers(), 0);

    EXPECT_TRUE(isOffered(*stored, "Image Browser"));
    const FilePointer file = newFile("Sea", stored->ID);
    EXPECT_FALSE(isOffered(*file, "Image Browser"));
    // The same folder is asked before and after its deletion, so the trash alone accounts for the
    // different answer.
    const ItemPointer trashed = store(ItemKind::folder, "Old", mapped->ID);
    EXPECT_TRUE(isOffered(*trashed, "Image Browser"));
    trashed->deleteItem();
    ASSERT_TRUE(trashed->isInTrash());
    EXPECT_FALSE(isOffered(*trashed, "Image Browser"));
}

TEST_P(ImageBrowser, EveryThumbnailIsLaidOutAgainWhenTheSliderMoves)
{
    TImageBrowserForm form;
    // The form lives on the stack. Were it to delete itself on close, its memory would be freed a
    // second time when the test ends.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.resize(500, TImageBrowserForm::designHeight);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The expected places rest on this width: 500 pixels take three cells of 150 or ten of 50.
    // With another width the numbers below would fail for a reason that has nothing to do with the
    // layout.
    ASSERT_EQ(form.ScrollBox->width(), 500);
    const QImage wide(200, 100, QImage::Format_RGB32);
    // Eleven pictures are one more than a row of ten, so the small size wraps as well. The image
    // is passed in, hence the paths need no file; they only supply the caption, from which the
    // directory is dropped.
    for (int id = 1; id <= 11; ++id)
        ASSERT_TRUE(form.addPicture(id, ("dir/picture" + std::to_string(id)).c_str(), &wide));
    const std::vector<std::string> at150 = places(form);
    EXPECT_EQ(at150[0], "0,75 150x75");
    EXPECT_EQ(at150[2], "300,75 150x75");
    // The fourth cell starts at y = 150 + 20 = 170. The picture is 75 high and stands on the
    // bottom of its square, so it begins at 245, and its caption at 170 + 150 = 320.
    EXPECT_EQ(at150[3], "0,245 150x75") << "the fourth goes on the second row";
    EXPECT_EQ(form.thumbnails[3].label->geometry(), QRect(0, 320, 150, 20));
    EXPECT_EQ(form.thumbnails[0].label->text().toStdString(), "picture1");

    // Moving the slider must place the existing thumbnails anew from the first cell on. The
    // eleventh then lies in row 1 at y = 70: its picture at 70 + 25 = 95, its caption at 70 + 50 =
    // 120.
    form.TrackBar->setValue(50);
    EXPECT_EQ(form.thumbSize, 50);
    const std::vector<std::string> at50 = places(form);
    EXPECT_EQ(at50[0], "0,25 50x25");
    EXPECT_EQ(at50[9], "450,25 50x25");
    EXPECT_EQ(at50[10], "0,95 50x25") << "ten in a row";
    EXPECT_EQ(form.thumbnails[10].label->geometry(), QRect(0, 120, 50, 20));
    // Column and row name the next free cell, not the last one used: the eleventh picture took
    // column 0 of row 1, so a further one would go to column 1.
    EXPECT_EQ(form.column, 1);
    EXPECT_EQ(form.row, 1);

    // A picture without width or height adds nothing; nor does a path of another kind.
    const QImage empty;
    // Three refusals: an image without size, an ending that is not shown, and a proper ending
    // without a file behind it. A null image makes addPicture read the path itself.
    EXPECT_FALSE(form.addPicture(12, "none", &empty));
    EXPECT_FALSE(form.addPicture(13, (work / "sources/x.png").c_str(), nullptr));
    EXPECT_FALSE(form.addPicture(14, (work / "sources/missing.jpg").c_str(), nullptr));
    EXPECT_EQ(form.thumbnails.size(), 11u);
}

TEST_P(ImageBrowser, AClickShowsTheFolderOrForASearchResultTheItemsParent)
{
    const FilePointer sea = newFile("Sea", stored->ID, picture(work / "sources/sea.jpg"));
    stored->childrenLoaded = false;
    // Takes the place of the item window and records each request as "folder child history", so no
    // main window is needed.
    RecordingItemWindow window;
    registeredAction("Image Browser").perform(stored);
    ASSERT_TRUE(imageBrowsers().newest());
    imageBrowsers().newest()->thumbnailClick(0);

    // A search result: no folder, the file's parent.
    auto* results = new TImageBrowserForm;
    ASSERT_TRUE(results->addFileVersion(*sea));
    results->show();
    results->thumbnailClick(0);
    // Both clicks must end in the same request. The first takes the parent from the window's
    // folder; the second has no folder and finds it through the file, without setting one on the
    // form.
    EXPECT_EQ(window.shown, (std::vector<std::string>{std::to_string(stored->ID) + " " + std::to_string(sea->ID) + " history",
                                                      std::to_string(stored->ID) + " " + std::to_string(sea->ID) + " history"}));
    EXPECT_FALSE(results->folder);
}

TEST_P(ImageBrowser, TwoWindowsOpenAtOnceAndClosingOneFreesIt)
{
    newFile("Sea", stored->ID, picture(work / "sources/sea.jpg"));
    stored->childrenLoaded = false;
    registeredAction("Image Browser").perform(stored);
    // A QPointer turns null when its object is deleted, so the test can ask whether a window still
    // exists without touching freed memory.
    const QPointer<TImageBrowserForm> first = imageBrowsers().newest();
    registeredAction("Image Browser").perform(stored);
    const QPointer<TImageBrowserForm> second = imageBrowsers().newest();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_EQ(openBrowsers(), 2);

    const QPointer<QLabel> label = first->thumbnails[0].label;
    // Closing only queues the deletion; the next line carries it out. The second window shows the
    // same folder and must not be affected by it.
    first->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_FALSE(label) << "its thumbnails go with it";
    EXPECT_TRUE(second);
    EXPECT_EQ(openBrowsers(), 1);
}

TEST_P(ImageBrowser, ACameraSizedPictureIsKeptReduced)
{
    // The picture comes in by both ways, as a stored version and as a local file, since each must
    // reduce it before keeping it.
    const FilePointer big = newFile("Big", stored->ID, picture(work / "sources/big.jpg", "6000x4000"));
    picture(local + "/Big.jpg", "6000x4000");
    TImageBrowserForm form;
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(form.addFileVersion(*big));
    ASSERT_TRUE(form.addPicture(big->ID, (local + "/Big.jpg").c_str(), nullptr));
    for (const ThumbNailViewer& thumbnail : form.thumbnails) {
        // The longer side is cut to 1000 and the other follows: 4000 * 1000 / 6000 = 666.7, kept
        // as 667. A lost fraction here would shift the picture by a pixel at large sizes.
        EXPECT_EQ(thumbnail.image->picture.width(), 1000);
        EXPECT_EQ(thumbnail.image->picture.height(), 667) << "rounded, as the full picture's side";
    }
    EXPECT_EQ(places(form)[0], "0,50 150x100") << "shown as the full picture would be";
    // At 1000 the kept picture is shown at its own size, so the reduction costs no sharpness here.
    // The rest of the square, 1000 - 667 = 333, lies above it.
    form.TrackBar->setValue(1000);
    EXPECT_EQ(places(form)[0], "0,333 1000x667");
}

INSTANTIATE_TEST_SUITE_P(Engines, ImageBrowser, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

// A remote folder bound to the test service's root folder (id 1), which holds two
// pictures and a text file, each with its versions on the server.
class RemoteImageBrowser : public ImageBrowser {
protected:
    // The number under which the test server is entered in the server list; remoteFolder stores
    // the same number, and that is how a folder finds its server.
    static constexpr int serverId = 7;

    void SetUp() override
    {
        ImageBrowser::SetUp();
        if (IsSkipped())
            return;
        // Kept as a copy, because one test ends the service and still needs the address for the
        // messages it expects.
        base = service->base();
        servers.emplace(connection(), serverId, base);
        // A client of the test's own, used to fill the server without going through the items and
        // windows under test.
        direct = std::make_unique<LedraService>(qor::STRING(service->wsdlUrl().c_str()), qor::STRING(), qor::STRING());
        // The older version of the sea is square: only the current one is 60 x 20.
        serverFile("sea.jpg", "image/jpeg", {picture(work / "sources/old-sea.jpg", "30x30"),
                                            picture(work / "sources/sea.jpg", "60x20")});
        serverFile("hill.bmp", "image/bmp", {picture(work / "sources/hill.bmp", "20x40")});
        serverFile("notes.txt", "text/plain", {source("notes.txt", "plain words\n")});
    }
    void TearDown() override
    {
        // The windows and the rows go before the server list, so the list is still there while
        // remote folders are being released.
        ImageBrowser::TearDown();
        servers.reset();
    }

    // A file of the server's root folder with a version of each local file, oldest first.
    void serverFile(const char* name, const char* mimeType, const std::vector<std::string>& versions)
    {
        // The record is sent without an ID being set; the server creates the file and returns its
        // number, under which the versions are then added.
        ItemRecord_t record;
        record.parentID = 1;
        record.item_type = RemoteItemType::file;
        record.name = name;
        record.ownerUser = 1;
        const int id = direct->sUpdateItem(record);
        int modified = 1700000000;
        for (const std::string& path : versions) {
            qor::ArrayOfData data;
            data.readFromFile(path.c_str());
            // The time grows before it is passed: the first version gets 1700000060, the next
            // 1700000120. The last path in the list is therefore the newest version and the
            // current one.
            direct->sAddVersion(id, mimeType, "", data, modified += 60);
        }
    }
    // A new top-level remote folder on the root folder, mapped to the directory (none
    // when empty); stored, its children not loaded.
    ItemPointer remoteFolder(const std::string& name, const std::string& directory)
    {
        ItemPointer item = createItemOfType(ItemKind::remoteFolder, 0);
        // The cast is to a reference, so an item of another kind throws here rather than being
        // saved half set up. The 1 is the root folder on the server.
        dynamic_cast<THE_REMOTE_FOLDER&>(*item).setup(name.c_str(), "", getCompanyVolume().get(), directory.c_str(), 1,
                                                      serverId);
        item->save();
        return item;
    }
    // The size of each thumbnail's picture by its caption.
    static std::vector<std::string> pictureSizes(const TImageBrowserForm& form)
    {
        std::vector<std::string> texts;
        // Reads the picture as kept, not as scaled for the window. These pictures are small enough
        // to stay unreduced, so their size tells which version was fetched.
        for (const ThumbNailViewer& thumbnail : form.thumbnails)
            texts.push_back(thumbnail.label->text().toStdString() + " " + std::to_string(thumbnail.image->picture.width()) +
                            "x" + std::to_string(thumbnail.image->picture.height()));
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    // An optional, so that a test can stop the server midway with reset. Being declared first, it
    // is destroyed last, after the client and the server list that talk to it.
    std::optional<remote_test::TestService> service{std::in_place};
    std::string base;
    std::optional<InstalledServerList> servers;
    std::unique_ptr<LedraService> direct;
};

TEST_P(RemoteImageBrowser, ARemoteFolderShowsTheCurrentVersionsOfItsPictures)
{
    const std::string directory = work / "remote";
    const struct {
        const char* name;
        // The mapped case leaves working copies in its directory, and the unmapped one has no
        // directory at all; both must show the same pictures.
        std::string directory;
    } cases[] = {{"Mapped", directory + "/"}, {"Unmapped", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemPointer folder = remoteFolder(c.name, c.directory);
        ScriptedUser user;
        EXPECT_EQ(registeredAction("Image Browser").perform(folder), ActionResult::nothing);
        EXPECT_EQ(user.seen, std::vector<std::string>{});
        ASSERT_TRUE(imageBrowsers().newest());
        const TImageBrowserForm& form = *imageBrowsers().newest();
        EXPECT_TRUE(form.isVisible());
        // "sea.jpg 30x30" would mean that the older version was shown.
        EXPECT_EQ(pictureSizes(form), (std::vector<std::string>{"hill.bmp 20x40", "sea.jpg 60x20"}));
        EXPECT_EQ(form.folder.get(), folder.get());
        const std::string caption = c.directory.empty() ? bytes(getItemPath(*folder)) : c.directory;
        EXPECT_EQ(form.windowTitle().toStdString(), caption);
        // Without this, newest() in the next round could still return this window and hide that
        // none was opened. The reference to the form must not be used afterwards.
        closeAll();
    }
    EXPECT_TRUE(onDisk(directory + "/sea.jpg")) << "the working copy of the mapped folder";
    EXPECT_EQ(std::filesystem::status(directory + "/sea.jpg").permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none)
        << "read-only, as a refresh leaves a file not reserved";
    EXPECT_FALSE(onDisk(directory + "/notes.txt")) << "a file that is no picture is not fetched";
}

TEST_P(RemoteImageBrowser, AServerOutOfReachSaysSoAndOpensNoWindow)
{
    // Shown once while the server answered, so its children are loaded; and one read
    // afresh after the server list was read again, so the server is asked for its
    // description and the children.
    const ItemPointer shown = remoteFolder("Shown", work / "remote/");
    // Done while the server still answers. The two folders then fail at different points: this one
    // knows its children and fails later, the other cannot even learn them.
    shown->loadChildren();
    const ItemPointer unread = remoteFolder("Unread", "");
    service.reset();
    const struct {
        const char* name;
        ItemPointer folder;
        bool listReadAgain;
        std::string failure;
    } cases[] = {
        {"children loaded", shown, false, "NoAnswerError: No Answer from SOAP-Server: " + base + "service.php?wsdl: socket: Connect failed Connection refused"},
        {"children not loaded", unread, true, "NoConnectionError: No Connection To Server: " + base + "service.php?wsdl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading the list again acts on the one server that both folders use, so this case has to
        // come after the one that relies on the description already fetched.
        if (c.listReadAgain)
            (*servers)->loadServerList();
        ScriptedUser user;
        // The error leaves perform as an exception, and outcome turns it into text. The checks
        // after it prove that a browser begun before the failure is gone and that an unreachable
        // server is not mistaken for an empty folder.
        EXPECT_EQ(outcome([&] { registeredAction("Image Browser").perform(c.folder); }), c.failure);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(user.seen, std::vector<std::string>{}) << "no \"No Images found\"";
        EXPECT_FALSE(imageBrowsers().newest());
        EXPECT_EQ(openBrowsers(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RemoteImageBrowser, ::testing::Values(Engine::sqlite), engineName);

} // namespace
