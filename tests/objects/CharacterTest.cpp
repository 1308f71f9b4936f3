// The character base: the model table and its key, the slot order of the operations it adds,
// the fall damage, the eye position, the hand with and without weapon classes, the targeted
// entity and the target point, the water probe, saving and loading.
#include "ObjectsTestSupport.h"
#include "foundation/debug/Log.h"
#include "model/ModelData.h"
#include "objects/character/CharacterInternal.h"
#include "objects/weapon/EntityWeapon.h"
#include "physics/PhysObj.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

using namespace objtest;

namespace
{
const char* const kRoom = "room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nno light\nvis none\n";

// The vtable position of a virtual operation (Itanium: the member pointer holds 1 + the byte
// offset of its slot).
template <class F> long Slot(F member)
{
    static_assert(sizeof(F) == 2 * sizeof(uintptr_t));
    uintptr_t raw[2];
    std::memcpy(raw, &member, sizeof raw);
    return long((raw[0] - 1) / sizeof(void*));
}
} // namespace

// The operations a character adds follow the model entity's in the order the other classes
// (the AI, the snapshots, the weapons) rely on.
TEST(Character, AddedOperationsKeepTheirSlotOrder)
{
    typedef cObjCharacter C;
    const long first = Slot(&cObjEntityModel::DieFx) + 1;
    const long slots[] = {
        Slot(&C::UpdateOrientation),
        Slot(&C::GetHeadHeight),
        Slot(&C::GetTargetedEntity),
        Slot(&C::AddMenuItem),
        Slot(&C::AddItem),
        Slot(&C::DeleteItem),
        Slot(&C::DropItem),
        Slot(&C::DropAmmo),
        Slot(static_cast<int (C::*)()>(&C::DropPrimary)),
        Slot(static_cast<int (C::*)(int)>(&C::DropPrimary)),
        Slot(&C::PickItem),
        Slot(static_cast<int (C::*)(const char*, int)>(&C::SeekItem)),
        Slot(static_cast<int (C::*)(int)>(&C::SeekItem)),
        Slot(&C::SeekItemInSlot),
        Slot(static_cast<cObjEntityItem* (C::*)(int)>(&C::SearchItem)),
        Slot(static_cast<cObjEntityItem* (C::*)(const char*)>(&C::SearchItem)),
        Slot(&C::GetPrimaryWeapon),
        Slot(&C::GetSidearmWeapon),
        Slot(&C::GetPrimaryEquip),
        Slot(&C::GetSecondaryEquip),
        Slot(&C::EquipSlotFull),
        Slot(&C::GetWeapon),
        Slot(&C::GetNextWeapon),
        Slot(&C::GetPrevWeapon),
        Slot(&C::GetAmmos),
        Slot(&C::GetWeaponsInfo),
        Slot(&C::UpdateWeaponsInfo),
        Slot(static_cast<void (C::*)(const tWeaponInfo*, int, uint8_t)>(&C::UpdateDropedInfo)),
        Slot(static_cast<void (C::*)()>(&C::UpdateDropedInfo)),
        Slot(&C::GetAmmo),
        Slot(&C::TestAmmo),
        Slot(&C::MoveAmmo),
        Slot(&C::GetAmmoMirror),
        Slot(&C::CalcTotalAmmo),
        Slot(&C::CalcTotalWeight),
        Slot(static_cast<void (C::*)(int)>(&C::SetWeapon)),
        Slot(static_cast<int (C::*)()>(&C::SetWeapon)),
        Slot(static_cast<void (C::*)(cObjEntityItem*)>(&C::SetWeapon)),
        Slot(&C::SetNextWeapon),
        Slot(&C::SetPrevWeapon),
        Slot(&C::ResetBombCounter),
        Slot(&C::IncBombCounter),
        Slot(&C::DecBombCounter),
        Slot(&C::GetTimeBombTimer),
        Slot(&C::SwitchNextWeapon),
        Slot(&C::SwitchPrevWeapon),
        Slot(&C::SwitchNoWeapon),
        Slot(&C::SwitchToPrimary),
        Slot(&C::SwitchToEquip1),
        Slot(&C::SwitchToEquip2),
        Slot(&C::SwitchToSidearm),
        Slot(&C::SwitchToKnife),
        Slot(&C::SwitchLastWeapon),
        Slot(&C::SwitchFiringWeapon),
        Slot(&C::SwitchToWeapon),
        Slot(&C::SetDelEmptyWeapons),
        Slot(&C::SetItemToPos),
        Slot(&C::GetSkinName),
        Slot(&C::SetWalkMode),
        Slot(&C::Stop),
        Slot(&C::Forward1),
        Slot(&C::Forward),
        Slot(&C::Backward1),
        Slot(&C::Backward),
        Slot(&C::StrafeLeft1),
        Slot(&C::StrafeLeft),
        Slot(&C::StrafeRight1),
        Slot(&C::StrafeRight),
        Slot(&C::Lean),
        Slot(&C::LookAt),
        Slot(&C::FaceAt),
        Slot(&C::Jump),
        Slot(&C::SetRecul),
        Slot(&C::Crouch),
        Slot(&C::CanMove),
        Slot(&C::GetMoveState),
        Slot(&C::IsDeathEnded),
        Slot(&C::GetCharacterStress),
        Slot(&C::StopSound),
    };
    for (size_t i = 0; i < sizeof slots / sizeof slots[0]; ++i)
        EXPECT_EQ(slots[i], first + long(i)) << "operation " << i;
    // The model entity's eight come right after the entity's 67 (and the destructor's two).
    EXPECT_EQ(Slot(&cObjEntityModel::LoadModel), Slot(&cObjEntity::Release) + 1);
    EXPECT_EQ(Slot(&cObjEntityModel::DieFx), Slot(&cObjEntityModel::LoadModel) + 7);
    // The player's seven follow the character's.
    typedef cObjPlayer P;
    const long player[] = {
        Slot(&P::GiveAll),    Slot(&P::GiveAllAmmo),          Slot(&P::GiveAllWeapons),
        Slot(&P::SetCommand), Slot(&P::PickObjectFromGround), Slot(&P::DropPickedObject),
        Slot(&P::RefreshCaps)};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(player[i], Slot(&C::StopSound) + 1 + long(i));
}

// The fall damage of a landing speed against the formula evaluated here in double precision; the
// update deals it once and clears the speed, and leaves a speed below 7.75 as it is.
TEST(Character, FallDamage)
{
    cScene scene(kRoom);
    const struct
    {
        float speed;
        float damage;
    } cases[] = {{7.74f, 0.0f},  {7.75f, 10.0f},   {10.0f, 29.0f},
                 {12.0f, 77.7f}, {12.65f, 100.0f}, {13.0f, 100.0f}};
    for (const auto& c : cases)
    {
        const double v = c.speed;
        const double formula = std::min(100.0, 3.7484381 * v * v - 58.100792 * v + 235.14056);
        if (c.speed >= 7.75f)
        {
            EXPECT_NEAR(FallDamageOfSpeed(c.speed), formula, 1e-3) << c.speed;
        }
        EXPECT_NEAR(FallDamageOfSpeed(c.speed), c.damage, c.damage >= 100 ? 0.0 : 0.1) << c.speed;

        cObjCharacter* who = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(2, 0, 2));
        ASSERT_NE(who, nullptr);
        who->m_physModel->m_body->m_damage = c.speed;
        who->Update(0.0f);
        EXPECT_NEAR(who->m_health, 100.0f - FallDamageOfSpeed(c.speed), 1e-3f) << c.speed;
        EXPECT_EQ(who->m_physModel->m_body->m_damage, c.speed < 7.75f ? c.speed : 0.0f);
        EXPECT_EQ(who->m_bDead, c.speed >= 12.65f ? 1 : 0) << c.speed;
        who->m_flags |= kEntityFlagRemove;
        scene.Frame();
    }
}

// The eye lies 1.6 above the feet (1.1 crouched); a lean turns the head about a pivot 0.6 below.
TEST(Character, EyePosition)
{
    cObjCharacter c;
    c.m_pos.Set(1, 2, 3);
    cVector3 eye;
    c.GetGunPos(eye);
    EXPECT_FLOAT_EQ(eye.y, 3.6f);
    EXPECT_FLOAT_EQ(eye.x, 1.0f);
    c.m_bCrouch = 1;
    c.GetGunPos(eye);
    EXPECT_FLOAT_EQ(eye.y, 3.1f);
    c.m_bCrouch = 0;
    const double s27 = std::sin(27.0 * M_PI / 180.0), c27 = std::cos(27.0 * M_PI / 180.0);
    c.m_angle.Set(0, 0, 27);
    c.GetGunPos(eye);
    EXPECT_NEAR(eye.x, 1.0 - 0.6 * s27, 1e-5);
    EXPECT_NEAR(eye.x - 1.0f, -0.272, 1e-3);
    EXPECT_NEAR(3.6 - eye.y, 0.6 * (1.0 - c27), 1e-5);
    EXPECT_NEAR(3.6 - eye.y, 0.065, 1e-3);
    EXPECT_NEAR(eye.z, 3.0, 1e-6);
    // Facing +x (yaw 90) the lean goes along +z.
    c.m_angle.Set(0, 90, 27);
    c.GetGunPos(eye);
    EXPECT_NEAR(eye.x, 1.0, 1e-5);
    EXPECT_NEAR(eye.z, 3.0 + 0.6 * s27, 1e-5);
    EXPECT_FLOAT_EQ(c.GetHeadHeight(), 1.6f);
}

// 98 male and 30 female rows aged 15 to 70; names find their rows; the "model" key picks the row
// (0 takes the next one round the table) and the row's sex, age and folder.
TEST(Character, ModelTable)
{
    int males = 0, females = 0, youngest = 100, oldest = 0;
    std::set<std::string> names;
    for (int row = 0; row < kCharacterModels; ++row)
    {
        const tCharacterModel& m = GetCharacterModel(row);
        (m.m_sex == 1 ? males : females) += 1;
        youngest = std::min(youngest, m.m_age);
        oldest = std::max(oldest, m.m_age);
        names.insert(m.m_folder);
        EXPECT_EQ(cObjCharacter::GetCharacterIndexByName(m.m_folder), row);
    }
    EXPECT_EQ(males, 98);
    EXPECT_EQ(females, 30);
    EXPECT_EQ(youngest, 15);
    EXPECT_EQ(oldest, 70);
    EXPECT_EQ(names.size(), size_t(kCharacterModels));
    EXPECT_EQ(GetCharacterModel(kPlayerModelRow).m_sex, 1);
    EXPECT_EQ(cObjCharacter::GetCharacterIndexByName("M005"), 4);
    EXPECT_EQ(cObjCharacter::GetCharacterIndexByName("nobody"), -1);
    EXPECT_EQ(cObjCharacter::GetCharacterIndexByName(nullptr), -1);

    cObjCharacter five;
    EXPECT_EQ(five.ParseKey("MODEL", "5"), 1);
    char skin[260];
    five.GetSkinName(skin, sizeof skin);
    EXPECT_EQ(five.m_nCharacterId, 4);
    EXPECT_STREQ(skin, "objects/models/m005/model.model");
    EXPECT_STREQ(five.m_modelFolder, "m005");

    // Random rows go round the table one by one; after 127 comes 0.
    cObjCharacter a, b;
    a.GetSkinName(skin, sizeof skin);
    b.GetSkinName(skin, sizeof skin);
    EXPECT_EQ(b.m_nCharacterId, (a.m_nCharacterId + 1) % kCharacterModels);
    for (int i = 0; i < kCharacterModels; ++i)
    {
        cObjCharacter next;
        next.GetSkinName(skin, sizeof skin);
        if (next.m_nCharacterId == 127)
        {
            cObjCharacter wrapped;
            wrapped.GetSkinName(skin, sizeof skin);
            EXPECT_EQ(wrapped.m_nCharacterId, 0);
            break;
        }
    }
}

// A level's "model" outside 0 to 128 is a random model with one log line; no read past the table.
TEST(Character, ModelKeyOutOfRange)
{
    for (const char* value : {"500", "-3", "129"})
    {
        modeltest::cLogCapture log;
        cObjCharacter c;
        c.ParseKey("name", "Bob");
        EXPECT_EQ(c.ParseKey("model", value), 1);
        EXPECT_EQ(c.m_nCharacterId, 0) << value;
        EXPECT_TRUE(
            log.Contains("character 'Bob': model " + std::string(value) + " is out of range"))
            << log.Text();
        char skin[260];
        c.GetSkinName(skin, sizeof skin);
        EXPECT_GE(c.m_nCharacterId, 0);
        EXPECT_LT(c.m_nCharacterId, kCharacterModels);
    }
    cObjCharacter last;
    last.ParseKey("model", "128");
    EXPECT_EQ(last.m_nCharacterId, 128);
}

// The hand slot answers for whatever is in it now, whatever was asked about before: a weapon, the
// empty hands, items that are not weapons (two of one class), a model that is not an item, nothing.
TEST(Character, HandQueriesFollowTheHandSlot)
{
    cScene scene(kRoom);
    cObjCharacter* c = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(2, 0, 2));
    cObjCharacter* other = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(4, 0, 2));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(c->m_noWeapon, nullptr);
    auto* knife = dynamic_cast<cObjEntityWeapon*>(c->GetInventoryItem(0));
    ASSERT_NE(knife, nullptr);
    cObjEntityItem* ammo = scene.MakeItem("ammo_9X19");
    cObjEntityItem* box = scene.MakeItem("ammo_9X19");
    ASSERT_NE(ammo, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(c->m_newWeapon, -1);
    struct tCase
    {
        cObjEntityModel* m_hand;
        cObjEntityItem* m_item;
        cObjEntityWeapon* m_weapon;
        int m_armed;
    };
    const tCase cases[] = {
        {c->m_noWeapon, c->m_noWeapon, c->m_noWeapon, 0},
        {knife, knife, knife, 1},
        {ammo, ammo, nullptr, 0},
        {knife, knife, knife, 1},
        {nullptr, nullptr, nullptr, 0},
        {other, nullptr, nullptr, 0},
        {ammo, ammo, nullptr, 0},
        {box, box, nullptr, 0},
        {c->m_noWeapon, c->m_noWeapon, c->m_noWeapon, 0},
    };
    cObjEntityModel* const held = c->m_item[0];
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        c->m_item[0] = cases[i].m_hand;
        // Twice: the second answer must be the first.
        for (int pass = 0; pass < 2; ++pass)
        {
            EXPECT_EQ(c->GetHandItem(), cases[i].m_item);
            EXPECT_EQ(c->GetHandWeapon(), cases[i].m_weapon);
            EXPECT_EQ(c->HasWeaponArmed(), cases[i].m_armed);
        }
    }
    c->m_item[0] = held;
    ammo->InternalRelease();
    box->InternalRelease();
}

// A spawned character carries a knife, holds its own empty hands and is unarmed.
TEST(Character, SpawnsWithKnifeAndEmptyHands)
{
    cScene scene(kRoom);
    cObjCharacter* c =
        scene.SpawnAs<cObjCharacter>("obj_character", cVector3(2, 0, 2), {{"model", "7"}});
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->m_model, nullptr);
    EXPECT_STREQ(c->m_model->GetFileName(), "objects/models/m007/model.model");
    ASSERT_EQ(c->GetInventoryCount(), 1);
    EXPECT_STREQ(c->GetInventoryItem(0)->GetReplicator()->m_scriptName, "weapon_knife");
    ASSERT_NE(c->m_noWeapon, nullptr);
    EXPECT_EQ(c->GetHandItem(), c->m_noWeapon);
    EXPECT_EQ(c->m_noWeapon->m_itemPos, 0);
    EXPECT_EQ(c->m_newWeapon, -1);
    EXPECT_EQ(c->HasWeaponArmed(), 0);
    EXPECT_EQ(c->IsFiring(), 0);
    EXPECT_STREQ(c->GetGunModel(), "objects/weapons/none/none.model");
    EXPECT_EQ(c->m_physModel->m_colFlags, 4);
    EXPECT_EQ(c->m_properties & 0x444, 0x444);
    // Idle is the move; unarmed and standing, the unarmed idle plays.
    EXPECT_EQ(c->GetMoveState(), 11);
    EXPECT_NEAR(c->CalcTotalWeight(), 0.5f, 1e-6f);
}

// A character that stands still keeps its bones as it placed them, but anything that writes the
// bones it placed in between (a direct write, the rag doll's transform, the hand weapon's view
// matrix, an animation of the top bone, a new model) makes its next frame place them again at
// the entity. The animation comes last: it leaves the top bone animated.
TEST(Character, StandingStillPlacesAgainAfterAnyBoneWrite)
{
    cScene scene(kRoom);
    cObjCharacter* c =
        scene.SpawnAs<cObjCharacter>("obj_character", cVector3(2, 0, 2), {{"model", "7"}});
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->m_model, nullptr);
    auto* knife = dynamic_cast<cObjEntityWeapon*>(c->GetInventoryItem(0));
    ASSERT_NE(knife, nullptr);
    ASSERT_EQ(knife->m_parent, c);
    c->m_pos.Set(2.0f, 0.25f, 3.0f);
    c->m_angle.Set(10.0f, 40.0f, 0.0f);
    const cVector3 elsewhere(7.0f, 5.0f, -4.0f);
    cMatrix3 tilt;
    tilt.SetRotationDegrees(30.0f, 60.0f, 90.0f);
    cMatrix4 view = g_identity44;
    view.m[3][0] = elsewhere.x, view.m[3][1] = elsewhere.y, view.m[3][2] = elsewhere.z;
    struct tCase
    {
        const char* name;
        std::function<void(cBone* root, cBone* spine)> write;
    };
    const tCase cases[] = {
        {"position", [&](cBone* root, cBone*) { root->SetPos(elsewhere); }},
        {"rotation", [&](cBone* root, cBone*) { root->SetRot(tilt); }},
        {"spine rotation", [&](cBone*, cBone* spine) { spine->SetRot(tilt); }},
        {"initial rotation",
         [&](cBone* root, cBone*) {
             root->SetInitRot(tQuaternion{0.0f, 1.0f, 0.0f, 0.0f});
         }},
        {"transform", [&](cBone* root, cBone*) { root->SetTM(view); }},
        {"weapon view matrix", [&](cBone*, cBone*) { knife->SetMatrix(&view); }},
        {"animation of the top bone",
         [&](cBone* root, cBone*)
         {
             cAnimSet* walk = c->m_model->GetAnim("walk");
             ASSERT_NE(walk, nullptr);
             ASSERT_GT(walk->Count(), 0);
             cAnimControl* track = *walk->Get(0);
             for (int i = 0; i < walk->Count(); ++i)
                 if (std::strcmp((*walk->Get(i))->GetName(), "Bip01") == 0)
                     track = *walk->Get(i);
             root->SetControl(1.0f, 0.0f, track, 1, 0.0f);
             // A frame between the start and the step: only the step writes the bone.
             c->cObjEntityModel::Update(0.0f);
             root->UpdateAnimation(0.3f);
         }},
        {"new model", [&](cBone*, cBone*) { c->SetModel("objects/models/m007/model.model"); }},
    };
    for (const tCase& t : cases)
    {
        SCOPED_TRACE(t.name);
        c->cObjEntityModel::Update(0.0f);
        cBone* root = c->m_model->GetModel();
        cBone* spine = c->m_model->GetSpineBone();
        ASSERT_NE(root, nullptr);
        ASSERT_NE(spine, nullptr);
        const cVector3 pos = root->m_pos;
        const cMatrix4 rot = root->m_rot, lean = spine->m_extraRot;
        EXPECT_EQ(std::memcmp(&pos, &c->m_pos, sizeof pos), 0);
        t.write(root, spine);
        c->cObjEntityModel::Update(0.0f);
        root = c->m_model->GetModel();
        spine = c->m_model->GetSpineBone();
        EXPECT_EQ(std::memcmp(&root->m_pos, &pos, sizeof pos), 0);
        EXPECT_EQ(std::memcmp(&root->m_rot, &rot, sizeof rot), 0);
        EXPECT_EQ(std::memcmp(&spine->m_extraRot, &lean, sizeof lean), 0);
    }
}
