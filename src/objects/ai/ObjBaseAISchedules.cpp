// The thirty base schedules, as constant tables, and their lookup by code.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "objects/ai/ObjBaseAI.h"

namespace
{
#define TASKS(name) const Task name[] =
// The task count comes from sizeof, so the first argument must be the array itself. A pointer
// would compile but give a wrong count, and GetCurrentTask relies on the count as its bound.
#define SCHEDULE(tasks, mask, text)                                                                \
    {                                                                                              \
        tasks, int32_t(sizeof tasks / sizeof tasks[0]), mask, text                                 \
    }

// Each entry is a task id and one float whose meaning belongs to that task. The order is the order
// of execution: the target must be set before the walk that uses it.
TASKS(kActiveIdle){{TASK_STOP, 0.0f},
                   {TASK_SET_HINT_NODE_TARGET, 0.0f},
                   {TASK_WALK_TO_TARGET, 1.0f},
                   {TASK_ROTATE_HINT_NODE, 0.0f},
                   {TASK_SUGEST_HINT_NODE_SCHEDULE, 0.0f},
                   {TASK_PLAY_HINT_NODE_ANIM, 0.0f},
                   {TASK_WAIT_IN_HINT_NODE, 0.0f}};
TASKS(kArmWeapon){{TASK_ARM_WEAPON, 0.0f}};
// This schedule and the next two share one sequence and differ in where the target comes from: the
// enemy here, the spotted target in kAttackEnemy, and the target already held in
// kAttackCurrentTarget. A change to the shared steps has to be made in all three.
TASKS(kAttackAttacker){{TASK_STOP, 0.0f},       {TASK_SET_ENEMY_TARGET, 0.0f},
                       {TASK_ARM_WEAPON, 0.0f}, {TASK_GET_INTO_FIRING_POSITION, 0.0f},
                       {TASK_STOP, 0.0f},       {TASK_AIM_TARGET, 0.0f},
                       {TASK_WAIT, 0.5f},       {TASK_ATTACK_TARGET, 0.0f}};
TASKS(kAttackEnemy){{TASK_STOP, 0.0f},       {TASK_SET_SPOTED_TARGET, 0.0f},
                    {TASK_ARM_WEAPON, 0.0f}, {TASK_GET_INTO_FIRING_POSITION, 0.0f},
                    {TASK_STOP, 0.0f},       {TASK_AIM_TARGET, 0.0f},
                    {TASK_WAIT, 0.5f},       {TASK_ATTACK_TARGET, 0.0f}};
TASKS(kAttackCurrentTarget){
    {TASK_STOP, 0.0f},         {TASK_ARM_WEAPON, 0.0f}, {TASK_GET_INTO_FIRING_POSITION, 0.0f},
    {TASK_STOP, 0.0f},         {TASK_AIM_TARGET, 0.0f}, {TASK_WAIT, 0.5f},
    {TASK_ATTACK_TARGET, 0.0f}};
TASKS(kBlockedIdle){{TASK_STOP, 0.0f}, {TASK_BLOCK, 0.0f}};
TASKS(kCrouchAndWeep){{TASK_HOLSTER_WEAPON, 0.0f},    {TASK_WAIT, 0.0f},        {TASK_STOP, 0.0f},
                      {TASK_SET_SPOTED_TARGET, 0.0f}, {TASK_FACE_TARGET, 0.0f}, {TASK_WEEP, 0.0f},
                      {TASK_WAIT_ANIM, 0.0f},         {TASK_STOP, 0.0f}};
// Used with an interrupt mask of 0, so no condition can cut the sequence short between its steps.
TASKS(kDie){{TASK_STOP, 0.0f}, {TASK_DIE, 0.0f}, {TASK_BLEED, 0.0f}};
TASKS(kFollowTarget){{TASK_SET_USED_TARGET, 0.0f}, {TASK_FOLLOW_TARGET, 0.0f}};
TASKS(kFaceAlly){{TASK_STOP, 0.0f}, {TASK_SET_SPOTED_TARGET, 0.0f}, {TASK_FACE_TARGET, 0.0f},
                 {TASK_IDLE, 0.0f}, {TASK_WAIT_ANIM, 0.0f},         {TASK_WAIT, 3.0f}};
// The three face-sound tables are equal except for the task that picks the sound position as
// target. That task has to come before TASK_FACE_TARGET, which turns to whatever the target is by
// then.
TASKS(kFaceMoveSound){{TASK_STOP, 0.0f},
                      {TASK_SET_MOVE_SOUND_TARGET, 0.0f},
                      {TASK_FACE_TARGET, 0.0f},
                      {TASK_WAIT, 2.0f}};
TASKS(kFaceWeaponSound){{TASK_STOP, 0.0f},
                        {TASK_SET_WEAPON_SOUND_TARGET, 0.0f},
                        {TASK_FACE_TARGET, 0.0f},
                        {TASK_WAIT, 2.0f}};
TASKS(kFaceDieSound){{TASK_STOP, 0.0f},
                     {TASK_SET_DIE_SOUND_TARGET, 0.0f},
                     {TASK_FACE_TARGET, 0.0f},
                     {TASK_WAIT, 2.0f}};
TASKS(kGetDown){{TASK_HOLSTER_WEAPON, 0.0f},
                {TASK_STOP, 0.0f},
                {TASK_PLAY_ANIM, 26.0f},
                {TASK_WAIT_ANIM, 1.0f},
                {TASK_WAIT, 5.0f}};
TASKS(kHolsterWeapon){{TASK_HOLSTER_WEAPON, 0.0f}};
// The old target is stored before the sound replaces it, so that the second half can walk back to
// it. The way out uses walk mode 2 and the way back mode 1, and the last step empties the slot so
// that its reference is not held any longer.
TASKS(kInvestigateWeaponSound){{TASK_STOP, 0.0f},
                               {TASK_STORE_LAST_TARGET, 0.0f},
                               {TASK_SET_WEAPON_SOUND_TARGET, 0.0f},
                               {TASK_WALK_TO_TARGET_PROXIMITY, 2.0f},
                               {TASK_STOP, 0.0f},
                               {TASK_FACE_TARGET, 0.0f},
                               {TASK_WAIT, 10.0f},
                               {TASK_SET_LAST_TARGET, 0.0f},
                               {TASK_WALK_TO_TARGET, 1.0f},
                               {TASK_CLEAR_LAST_TARGET, 0.0f}};
TASKS(kIAmHurt){{TASK_STOP, 0.0f}, {TASK_PLAY_SOUND, 4.0f}, {TASK_PAIN, 0.0f}};
TASKS(kIdleStay){{TASK_IDLE, 0.0f}, {TASK_WAIT_ANIM, 0.0f}, {TASK_STOP, 0.0f}, {TASK_WAIT, 8.0f}};
TASKS(kIdleStop){{TASK_STOP, 0.0f}, {TASK_WAIT, 8.0f}};
// The turns add up to zero: from the starting direction the AI goes to -45, then to 45, and the
// last turn brings it back to 0.
TASKS(kLookAround){
    {TASK_STOP, 0.0f}, {TASK_ROTATE, -45.0f}, {TASK_ROTATE, 90.0f}, {TASK_ROTATE, -45.0f}};
// An array in C++ needs at least one element, so the empty schedule holds a single task with id 0.
TASKS(kNothing){{0, 0.0f}};
// The cover place is the target for the walk. Only after it is the enemy made the target, so the
// final TASK_FACE_TARGET turns towards the enemy and not towards the cover.
TASKS(kTakeCoverFromEnemy){
    {TASK_STOP, 0.0f},           {TASK_FIND_COVER_FROM_ENEMY, 0.0f}, {TASK_PLAY_SOUND, 0.0f},
    {TASK_WALK_TO_TARGET, 2.0f}, {TASK_SET_ENEMY_TARGET, 0.0f},      {TASK_FACE_TARGET, 0.0f}};
TASKS(kTakeCoverFromSound){{TASK_STOP, 0.0f},
                           {TASK_FIND_COVER_FROM_SOUND, 0.0f},
                           {TASK_PLAY_SOUND, 0.0f},
                           {TASK_WAIT, 1.0f},
                           {TASK_FACE_TARGET, 0.0f},
                           {TASK_WALK_TO_TARGET, 2.0f},
                           {TASK_SET_ENEMY_TARGET, 0.0f},
                           {TASK_FACE_TARGET, 0.0f},
                           {TASK_WAIT, 2.0f}};
TASKS(kTakeCoverFromSpotedEnemy){{TASK_STOP, 0.0f},           {TASK_COVER_FROM_SPOTED_ENEMY, 0.0f},
                                 {TASK_PLAY_SOUND, 0.0f},     {TASK_FACE_TARGET, 0.0f},
                                 {TASK_WALK_TO_TARGET, 2.0f}, {TASK_FACE_TARGET, 0.0f}};
TASKS(kThrowFlashbang){{TASK_STOP, 0.0f},          {TASK_SET_POINT_TARGET, 0.0f},
                       {TASK_FACE_TARGET, 0.0f},   {TASK_SWITCH_GRENADE, 1.0f},
                       {TASK_THROW_GRENADE, 2.5f}, {TASK_STOP_FIRE, 0.0f},
                       {TASK_WAIT, 0.5f},          {TASK_HOLSTER_WEAPON, 0.0f}};
// Unlike the flashbang and smoke tables, this one has an aiming step before the throw and passes
// -1 instead of 2.5 to the throw. The number given to TASK_SWITCH_GRENADE selects the kind: 1 for
// flashbang, 2 for smoke, 3 here.
TASKS(kThrowGrenade){{TASK_STOP, 0.0f},          {TASK_SET_POINT_TARGET, 0.0f},
                     {TASK_FACE_TARGET, 0.0f},   {TASK_SWITCH_GRENADE, 3.0f},
                     {TASK_AIM_GRENADE, 0.0f},   {TASK_THROW_GRENADE, -1.0f},
                     {TASK_STOP_FIRE, 0.0f},     {TASK_WAIT, 0.5f},
                     {TASK_HOLSTER_WEAPON, 0.0f}};
TASKS(kThrowSmoke){{TASK_STOP, 0.0f},          {TASK_SET_POINT_TARGET, 0.0f},
                   {TASK_FACE_TARGET, 0.0f},   {TASK_SWITCH_GRENADE, 2.0f},
                   {TASK_THROW_GRENADE, 2.5f}, {TASK_STOP_FIRE, 0.0f},
                   {TASK_WAIT, 0.5f},          {TASK_HOLSTER_WEAPON, 0.0f}};
TASKS(kAvoidGrenade){{TASK_AVOID_GRENADE, 0.0f}};
TASKS(kAvoidExplosion){{TASK_AVOID_EXPLOSION, 0.0f}};
// Sets no target of its own, so whoever chooses this schedule must have set one before.
TASKS(kRunToTarget){{TASK_WALK_TO_TARGET_PROXIMITY, 2.0f}, {TASK_STOP, 0.0f}};

// Codes 1 to 30 at indices 0 to 29.
const Schedule kBaseSchedules[30] = {
    SCHEDULE(kActiveIdle, 0xcec3u, "Active Idle"),
    SCHEDULE(kArmWeapon, 0x240u, "Arm Weapon"),
    SCHEDULE(kAttackAttacker, 0x300u, "Attack attacker"),
    SCHEDULE(kAttackEnemy, 0x300u, "Attack enemy"),
    SCHEDULE(kAttackCurrentTarget, 0x340u, "Attack Current Target"),
    SCHEDULE(kBlockedIdle, 0x200u, "Blocked Idle"),
    SCHEDULE(kCrouchAndWeep, 0x240u, "Crouch And Weep"),
    SCHEDULE(kDie, 0u, "Die"),
    SCHEDULE(kFollowTarget, 0xc240u, "Follow Target"),
    SCHEDULE(kFaceAlly, 0xc24au, "Face Ally"),
    SCHEDULE(kFaceMoveSound, 0x24au, "Face Move Sound"),
    SCHEDULE(kFaceWeaponSound, 0x24au, "Face Weapon Sound"),
    SCHEDULE(kFaceDieSound, 0x24au, "Face Die Sound"),
    SCHEDULE(kGetDown, 0x240u, "Get Down"),
    SCHEDULE(kHolsterWeapon, 0x240u, "Holster weapon"),
    SCHEDULE(kInvestigateWeaponSound, 0x624au, "Investigate Weapon Sound"),
    SCHEDULE(kIAmHurt, 0x240u, "I am Hurt"),
    SCHEDULE(kIdleStay, 0xeeccu, "Idle Stay"),
    SCHEDULE(kIdleStop, 0xeecdu, "Idle Stop"),
    SCHEDULE(kLookAround, 0x240u, "Look Around"),
    SCHEDULE(kNothing, 0u, "Nothing"),
    SCHEDULE(kTakeCoverFromEnemy, 0x200u, "Take Cover From Enemy"),
    SCHEDULE(kTakeCoverFromSound, 0x240u, "Take Cover From Sound"),
    SCHEDULE(kTakeCoverFromSpotedEnemy, 0x240u, "Take Cover From Spoted Enemy"),
    SCHEDULE(kThrowFlashbang, 0x240u, "Throw Flashbang"),
    SCHEDULE(kThrowGrenade, 0x240u, "Throw Grenade"),
    SCHEDULE(kThrowSmoke, 0x240u, "Throw Smoke"),
    SCHEDULE(kAvoidGrenade, 0x200u, "Avoid Grenade"),
    SCHEDULE(kAvoidExplosion, 0x200u, "Avoid Explosion"),
    SCHEDULE(kRunToTarget, 0x624au, "Run To Target"),
};
#undef TASKS
#undef SCHEDULE
} // namespace

// Looks up and also records: m_nScheduleCode takes the code even if the caller never passes the
// result to ChangeSchedule. Calling it just to inspect a schedule would leave the code out of step
// with m_pSchedule.
const Schedule* cObjBaseAI::GetScheduleById(int code)
{
    GUARD("cObjBaseAI::GetScheduleById");
    m_nScheduleCode = code;
    // Code 0 is rejected as well, although ScheduleValid knows it as the value for no schedule.
    // The code has been stored by then, so the member holds the bad value when the error is
    // raised.
    if (code < 1 || code > 30)
        RAISE_ERROR(LOG_AI, "AI Fatal: Invalid schedule code: %d\n", code);
    // Codes start at 1 and the table at 0: code 19 reads index 18, "Idle Stop". Inserting a row in
    // the middle would shift the codes written in GetSchedule. The entry is static and constant,
    // so it is never freed.
    return &kBaseSchedules[code - 1];
    UNGUARD;
}
