// Fuzz target: model scripts. The bytes are the text of a model script the demo's meshes and
// animation sets lie beside (as "Fuzz/fuzz.model", read through the game-file reader, so every
// input is read afresh). Any text must build its model or fail through the error report, never
// crash, hang or leak: whatever it built must take each of its animations, give its box and
// leave no clone behind once cleaned.
#include "FuzzFiles.h"
#include "ModelBuilder.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/GameFileBuffer.h"
#include "model/AnimManager.h"
#include "model/ModelData.h"
#include "model/ModelManager.h"
#include "platform/MsgBox.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
std::string g_text;

char* Serve(const char* name, size_t* size)
{
    return strcmp(name, "Fuzz/fuzz.model") == 0 ? fuzzfiles::CopyForReader(g_text, size) : nullptr;
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzzfiles::StartFileManager(modelbuild::DemoFiles());
    modelManager = new cModelManager();
    animManager = new cAnimManager();
    InitModelCache();
    // A model without a mesh asserts; the data is the fuzzer's, so the game goes on.
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
    SetGameFileReader(Serve);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    Setup();
    g_text.assign(reinterpret_cast<const char*>(data), size);
    try
    {
        GUARD("fuzz_model_script");
        cModelData model;
        try
        {
            model.Load("Fuzz/fuzz.model");
        }
        catch (const cBackTraceException&)
        {
            // The script's fault or a file it names: reported, the model is what was built.
            SetBackTraceCapture(0);
        }
        for (int i = 0; i < model.GetAnimCount(); ++i)
        {
            const tModelAnim* anim = model.GetAnimRecord(i);
            if (!anim)
                abort();
            model.SetAnim(anim->m_name);
            model.SetAnimByIndex(i);
        }
        tAABB box{};
        model.GetAABB(box);
        model.Clean();
        if (modelManager->GetCloneCount() != 0)
            abort(); // a clone outlived its model
        UNGUARD;
    }
    catch (...)
    {
        abort(); // the failure report is the only way out, and it is caught above
    }
    return 0;
}
