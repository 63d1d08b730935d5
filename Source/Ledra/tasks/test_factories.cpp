/*
 * Describes the four test kinds to the item system and makes their objects. Static initialisation
 * constructs one factory for each kind, and each takes its row of the kind table by its code. Test
 * steps are the kind with their own dialog and copy handling here: both ways fill a new object,
 * give it a parent and hand it to saveAsLastStep.
 */
#include "Source/Ledra/tasks/test_factories.h"

#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/tasks/task_services.h"
#include "Source/Ledra/tasks/test_folder.h"
#include "Source/Ledra/tasks/test_protocol.h"
#include "Source/Ledra/tasks/test_step_editor.h"

using namespace ItemKindFlags;

namespace {

// The parent rule of test folders and protocols.
bool belowFolderOrTestFolder(const THE_ITEM* parent)
{
    // Accepting a test folder as parent is what lets test folders be nested, since they use this
    // rule themselves.
    return belowClass<THE_FOLDER>(parent) || belowClass<THE_TEST_FOLDER>(parent);
}

// The kind table of the test kinds: code, kind name, kind flags, parent rule. The
// containers open, move and copy; the steps move and copy.
constexpr ItemKindRow testKinds[] = {
    {ItemKind::testFolder, "Test Folder", container | target | movable | copyable, belowFolderOrTestFolder},
    {ItemKind::testStep, "Test Step", movable | copyable, belowKind<ItemKind::testFolder>},
    {ItemKind::testProtocol, "Test Protocol", container | target | movable | copyable, belowFolderOrTestFolder},
    {ItemKind::testProtocolStep, "Test Protocol Step", movable | copyable, belowKind<ItemKind::testProtocol>},
};

} // namespace

// ---- Test folders ----

FACTORY_TEST_FOLDER::FACTORY_TEST_FOLDER() : FACTORY_KIND(kindRow(testKinds, ItemKind::testFolder)) {}

ItemPointer FACTORY_TEST_FOLDER::createItem(int32_t id) const { return make<THE_TEST_FOLDER>(id); }

// ---- Test steps ----

FACTORY_TEST_STEP::FACTORY_TEST_STEP() : FACTORY_KIND(kindRow(testKinds, ItemKind::testStep)) {}

ItemPointer FACTORY_TEST_STEP::createItem(int32_t id) const { return make<THE_TEST_STEP>(id); }

ItemCreateDialog* FACTORY_TEST_STEP::getCreateForm() const { return services::testStepForm().get(); }

ItemPointer FACTORY_TEST_STEP::createWithDialog(THE_ITEM* parent) const
{
    ItemPointer item = createItem(0);
    // Only reads the values left by a confirmed showing; it does not open the editor. Without one
    // the caller gets an unsaved step with ID 0 and no parent.
    const TestStepEditDialog* editor = services::testStepForm().get();
    if (!editor)
        return item;
    auto& step = static_cast<THE_TEST_STEP&>(*item);
    step.assignEditorValues(editor->getTestStepValues());
    // The parent has to be set before saveAsLastStep, which stores the step as part of that
    // parent.
    step.setParent(parent, false);
    saveAsLastStep(step);
    return item;
}

ItemPointer FACTORY_TEST_STEP::createCopy(THE_ITEM* parent, const THE_ITEM& source, const qor::STRING& newName) const
{
    // Tested before anything is made, so a source of another kind gives null and leaves no
    // half-filled item.
    const auto* original = dynamic_cast<const THE_TEST_STEP*>(&source);
    if (!original)
        return nullptr;
    ItemPointer item = createItem(0);
    auto& copy = static_cast<THE_TEST_STEP&>(*item);
    copy.setName(newName.isEmpty() ? original->getDisplayName() : newName);
    copy.description = original->description;
    copy.EXPECTED_RESULT = original->EXPECTED_RESULT;
    copy.ASSIGNED_TO = original->ASSIGNED_TO;
    copy.setParent(parent, false);
    // Records where the copy came from; the copy's own ID is still 0 at this point. The position
    // of the source is not copied.
    copy.COPYID = original->ID;
    saveAsLastStep(copy);
    return item;
}

// ---- Protocols ----

FACTORY_TEST_EXEC_FOLDER::FACTORY_TEST_EXEC_FOLDER() : FACTORY_KIND(kindRow(testKinds, ItemKind::testProtocol)) {}

ItemPointer FACTORY_TEST_EXEC_FOLDER::createItem(int32_t id) const { return make<THE_TEST_EXEC_FOLDER>(id); }

// ---- Protocol steps ----

FACTORY_TEST_EXEC_STEP::FACTORY_TEST_EXEC_STEP() : FACTORY_KIND(kindRow(testKinds, ItemKind::testProtocolStep)) {}

ItemPointer FACTORY_TEST_EXEC_STEP::createItem(int32_t id) const { return make<THE_TEST_EXEC_STEP>(id); }

// The factories are local statics, so a second call constructs nothing and returns true again.
// They are made in the order written, folder before step and protocol before protocol step.
bool registerTestFactories()
{
    static const FACTORY_TEST_FOLDER testFolder;
    static const FACTORY_TEST_STEP testStep;
    static const FACTORY_TEST_EXEC_FOLDER testProtocol;
    static const FACTORY_TEST_EXEC_STEP testProtocolStep;
    return true;
}

namespace {

// Exists for its initialiser, which runs the registration during static initialisation. Without it
// the test kinds would stay unregistered until something called registerTestFactories.
const bool testFactoriesRegistered = registerTestFactories();

} // namespace
