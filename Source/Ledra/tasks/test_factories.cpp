#include "Source/Ledra/tasks/test_factories.h"

#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/tasks/task_services.h"
#include "Source/Ledra/tasks/test_folder.h"
#include "Source/Ledra/tasks/test_protocol.h"
#include "Source/Ledra/tasks/test_step_editor.h"

using namespace ItemKindFlags;

namespace {

// The containers open, move and copy; the steps move and copy.
constexpr uint32_t testListFlags = container | target | movable | copyable;
constexpr uint32_t testStepFlags = movable | copyable;

bool isFolderOrTestFolder(const THE_ITEM* parent)
{
    return dynamic_cast<const THE_FOLDER*>(parent) != nullptr || dynamic_cast<const THE_TEST_FOLDER*>(parent) != nullptr;
}

bool isOfKind(const THE_ITEM* parent, int kind) { return parent && parent->getKind() == kind; }

} // namespace

// ---- Test folders ----

int FACTORY_TEST_FOLDER::getItemType() const { return ItemKind::testFolder; }

bool FACTORY_TEST_FOLDER::acceptsParent(const THE_ITEM* parent) const { return isFolderOrTestFolder(parent); }

ItemPointer FACTORY_TEST_FOLDER::createItem(int32_t id) const
{
    return ItemPointer(new THE_TEST_FOLDER(this, id, testListFlags));
}

const char* FACTORY_TEST_FOLDER::getKindName() const { return "Test Folder"; }

// ---- Test steps ----

int FACTORY_TEST_STEP::getItemType() const { return ItemKind::testStep; }

bool FACTORY_TEST_STEP::acceptsParent(const THE_ITEM* parent) const { return isOfKind(parent, ItemKind::testFolder); }

ItemPointer FACTORY_TEST_STEP::createItem(int32_t id) const
{
    return ItemPointer(new THE_TEST_STEP(this, id, testStepFlags));
}

const char* FACTORY_TEST_STEP::getKindName() const { return "Test Step"; }

ItemCreateDialog* FACTORY_TEST_STEP::getCreateForm() const { return services::testStepForm().get(); }

ItemPointer FACTORY_TEST_STEP::createWithDialog(THE_ITEM* parent) const
{
    ItemPointer item = createItem(0);
    const TestStepEditDialog* editor = services::testStepForm().get();
    if (!editor)
        return item;
    auto& step = static_cast<THE_TEST_STEP&>(*item);
    step.assignEditorValues(editor->getTestStepValues());
    step.setParent(parent, false);
    saveAsLastStep(step);
    return item;
}

ItemPointer FACTORY_TEST_STEP::createCopy(THE_ITEM* parent, const THE_ITEM& source, const qor::STRING& newName) const
{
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
    copy.COPYID = original->ID;
    saveAsLastStep(copy);
    return item;
}

// ---- Protocols ----

int FACTORY_TEST_EXEC_FOLDER::getItemType() const { return ItemKind::testProtocol; }

bool FACTORY_TEST_EXEC_FOLDER::acceptsParent(const THE_ITEM* parent) const { return isFolderOrTestFolder(parent); }

ItemPointer FACTORY_TEST_EXEC_FOLDER::createItem(int32_t id) const
{
    return ItemPointer(new THE_TEST_EXEC_FOLDER(this, id, testListFlags));
}

const char* FACTORY_TEST_EXEC_FOLDER::getKindName() const { return "Test Protocol"; }

// ---- Protocol steps ----

int FACTORY_TEST_EXEC_STEP::getItemType() const { return ItemKind::testProtocolStep; }

bool FACTORY_TEST_EXEC_STEP::acceptsParent(const THE_ITEM* parent) const
{
    return isOfKind(parent, ItemKind::testProtocol);
}

ItemPointer FACTORY_TEST_EXEC_STEP::createItem(int32_t id) const
{
    return ItemPointer(new THE_TEST_EXEC_STEP(this, id, testStepFlags));
}

const char* FACTORY_TEST_EXEC_STEP::getKindName() const { return "Test Protocol Step"; }

bool registerTestFactories()
{
    static const FACTORY_TEST_FOLDER testFolder;
    static const FACTORY_TEST_STEP testStep;
    static const FACTORY_TEST_EXEC_FOLDER testProtocol;
    static const FACTORY_TEST_EXEC_STEP testProtocolStep;
    return true;
}

namespace {

const bool testFactoriesRegistered = registerTestFactories();

} // namespace
