/*
 * Checks what loading a vehicle's appearance file produces (models, animation records, sounds,
 * skins) and what the drawing preparation then makes of the vehicle's state. The fixture builds a
 * private data folder, a loopback audio device and one straight track; tests then load a demo
 * vehicle or write a small appearance file through variant(), and read the resulting fields
 * directly. State reaches the submodels when PrepareForRender or an animation callback is called,
 * so tests set fields or run frames first and look at the submodels afterwards. The model cache,
 * the audio engine, the light list and Global outlive a single test, which is why the fixture
 * resets the first three on the way out. A derived fixture couples a locomotive and a wagon for
 * checks that need a neighbour: hoses, couplers, lamps and the light list.
 */
#include "tests/vehicle/vehicle_run_support.h"

#include "audio/audio_engine.h"
#include "foundation/config.h"
#include "model/model3d.h"
#include "model/model_cache.h"
#include "model/submodel.h"
#include "render/renderer.h"
#include "vehicle/vehicle_light_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace vk38::test {
namespace {

// The demo vehicles with their appearance files, models and sounds, and the
// default sounds, copied into the test's folder; sounds decode on OpenAL
// Soft's loopback device.
class AppearanceTest : public VehicleRunTest {
protected:
    // The order matters: the files must be in place and the audio device open before a test loads
    // a vehicle, and v1 must exist because vehicles are placed on it. A failed assertion here
    // makes GoogleTest skip the test body, so tests may rely on all of this.
    void SetUp() override {
        VehicleRunTest::SetUp();
        namespace fs = std::filesystem;
        // Copies land in the test's own folder, so variant() can add vehicle folders beside these
        // two and refer to their models and sounds as "../gk27/...".
        for (const char *type : {"ve30", "gk27"}) {
            fs::copy(source_dir() / "data" / "dynamic" / "velmora" / type, dir / "dynamic" / "velmora" / type,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        // Without copy options only the files directly in the folder are copied, not subfolders,
        // and a file already at the destination would make the copy throw.
        fs::copy(source_dir() / "data" / "sounds", dir / "sounds");
        write_textures({"colored"});
        // The cache is static and survives from one test to the next; emptied here and again in
        // TearDown, it hands no test a model loaded by another.
        TModelCache::reset();
        AudioEngine = audio_engine(audio_engine::loopback_device{48000});
        ASSERT_TRUE(AudioEngine.ensure_device());
        v1 = straight("v1", {0, 0, 0}, {0, 0, 500});
        track_registry.first_init();
    }
    // The base fixture is taken down first, while the lights, the audio engine and the cached
    // models still exist; only then are those three reset.
    void TearDown() override {
        VehicleRunTest::TearDown();
        VehicleLights.clear();
        AudioEngine = audio_engine{};
        TModelCache::reset();
    }

    // An appearance file of its own for a copy of the demo wagon's definition.
    TDynamicObject *variant(const std::string &type, const std::string &mmd, const std::string &skin = "none") {
        namespace fs = std::filesystem;
        const fs::path folder = dir / "dynamic" / "velmora" / type;
        fs::create_directories(folder);
        // Only the physical definition is shared with the demo wagon. It is renamed after the
        // type, as the appearance file below is, because LoadDefinition receives that one name for
        // the vehicle.
        fs::copy_file(dir / "dynamic" / "velmora" / "gk27" / "gk27.fiz", folder / (type + ".fiz"),
                      fs::copy_options::overwrite_existing);
        write_file("dynamic/velmora/" + type + "/" + type + ".mmd", mmd);
        auto vehicle = std::make_unique<TDynamicObject>();
        // Each variant is placed at 300 on v1, even when a test makes several, and the returned
        // length is not looked at. A test that needs a successful load has to check the fields it
        // depends on.
        vehicle->LoadDefinition(type + "-1", "velmora/" + type, skin, type, v1, 300.0, "nobody", 0.0, "", 0.0f, "",
                                false, "");
        // The raw pointer is taken before the move, since the registry owns the vehicle
        // afterwards; it stays valid only as long as the registry keeps that vehicle.
        TDynamicObject *raw = vehicle.get();
        registry.add(std::move(vehicle), type + "-1");
        return raw;
    }

    static glm::vec3 offset(const sound_source &sound) { return sound.offset(); }

    TTrack *v1 = nullptr;
};

// Reads the records straight after loading, without running a frame, so the values are those given
// by the file and the model alone.
TEST_F(AppearanceTest, TheDemoLocomotiveGetsItsModelPartsAndAnimations) {
    TDynamicObject *loco = load("ve30-1", "ve30", v1, 400.0, "headdriver");
    ASSERT_NE(loco, nullptr);
    EXPECT_FALSE(logged("Failed to load appearance data"));
    EXPECT_FALSE(logged("Bad model"));
    EXPECT_FALSE(logged("Animations tag is missing"));
    ASSERT_NE(loco->Model, nullptr);
    EXPECT_NE(loco->Model->Flags() & model_flag::finalized, 0u) << "finalised after the file";
    EXPECT_EQ(Global.texture_path, "textures/");
    EXPECT_EQ(Global.sound_path, "");

    // Records are stored kind after kind in the order of these counts: 4 wheels are records 0 to
    // 3, 4 doors 4 to 7, 2 pantographs 8 and 9, 2 mirrors 10 and 11, together 12. The fixed
    // indices in the tests of this locomotive follow from that.
    EXPECT_EQ(loco->AnimCounts, (std::array<int, 9>{4, 4, 0, 0, 0, 2, 0, 0, 2}));
    EXPECT_EQ(loco->AnimCount, 12);
    ASSERT_EQ(loco->Animations.size(), 12u);
    for (int i = 0; i < 4; ++i) {
        const TAnim &wheel = loco->Animations[static_cast<std::size_t>(i)];
        ASSERT_NE(wheel.Submodel, nullptr) << i;
        EXPECT_EQ(wheel.Submodel->name, "wheel" + std::to_string(i + 1));
        EXPECT_NE(wheel.Submodel->flags & submodel_flag::animated, 0u);
        EXPECT_EQ(wheel.WheelGroup, 1) << "Bo'Bo' is all driven";
        // For a diameter of 1.25 this is 2500 x 1.953125 = 4882.8 times height_base, compared with
        // the squared distance given to PrepareForRender.
        EXPECT_NEAR(wheel.Range, 2500.0 * std::pow(1.25, 3) * Global.height_base, 1e-2);
    }
    const TAnim &door = loco->Animations[5];
    EXPECT_EQ(door.Flags, 0x10);
    EXPECT_EQ(door.Index, 1);
    EXPECT_EQ(door.Range, 90000.0f);
    EXPECT_TRUE(door.Update) << "a sliding door";

    // Pantographs: records 8 and 9, their geometry from the arms in the model.
    ASSERT_EQ(loco->Pantographs.size(), 2u);
    for (std::size_t j = 0; j < 2; ++j) {
        const TAnim &pant = loco->Animations[8 + j];
        EXPECT_EQ(pant.Flags, 0x55);
        // The record points into the vehicle's own vector, so Pantographs must have its final size
        // before records are bound; growing it later would leave these pointers dangling.
        EXPECT_EQ(pant.Pantograph, &loco->Pantographs[j]);
        EXPECT_EQ(pant.Index, static_cast<int>(j));
        for (int slot = 0; slot < 5; ++slot) {
            EXPECT_NE(pant.Slots[slot], nullptr) << j << " slot " << slot;
        }
        const TPantographShape &s = loco->Pantographs[j];
        EXPECT_NEAR(s.LowerArmLength, 1.22, 1e-4) << "the file keeps four decimals";
        EXPECT_NEAR(s.UpperArmLength, 1.755, 1e-4);
        EXPECT_NEAR(s.JointSpacing, 0.535, 1e-5);
        EXPECT_NEAR(s.LowerArmRestAngle, 0.0498244, 1e-4);
        EXPECT_NEAR(s.HeadHeight, 0.07, 1e-5);
        EXPECT_NEAR(s.BaseHeight, 4.0, 1e-5);
        EXPECT_NEAR(s.BaseSide, -0.3, 1e-5) << "x turns round";
        EXPECT_NEAR(s.Height, 0.2036, 1e-3) << "folded";
        EXPECT_NEAR(s.HalfHeadWidth, 0.5, 1e-9) << "CSW / 2";
    }
    // The joint spacing is added with the same sign at both ends, so the heads are not symmetric:
    // 4.5 + 0.535 = 5.035 in front and -4.5 + 0.535 = -3.965 at the rear.
    EXPECT_NEAR(loco->Pantographs[0].HeadOffset, 4.5 + 0.535, 1e-4);
    EXPECT_NEAR(loco->Pantographs[1].HeadOffset, -4.5 + 0.535, 1e-4);
    // Mirrors: the front one counts from 0, the rear one from 16.
    EXPECT_EQ(loco->Animations[10].Index, 0);
    // This is the second mirror record, number 1, and the rear offset is added to it: 16 + 1 = 17.
    EXPECT_EQ(loco->Animations[11].Index, 17);

    // Records and parts the model gives the vehicle's switches and lamps.
    EXPECT_NE(loco->Bogies[0], nullptr);
    EXPECT_NE(loco->BufferLeft[1], nullptr);
    EXPECT_EQ(loco->FittedLamps[0], lamp::upper_headlamp | lamp::left_headlamp | lamp::right_headlamp | lamp::red_both);
    EXPECT_EQ(loco->BrakeHose[0].VariantKind(), 2);
    EXPECT_EQ(loco->BrakeHoseAlt[0].VariantKind(), 0);
    EXPECT_EQ(loco->SupplyHose[1].VariantKind(), 1);
    EXPECT_EQ(loco->SupplyHoseAlt[1].VariantKind(), 1);
}

// Offsets, ranges and factors are compared as left by loading; nothing is played and no frame is
// run.
TEST_F(AppearanceTest, TheDemoLocomotiveSoundsSitWhereTheFilePlacesThem) {
    TDynamicObject *loco = load("ve30-1", "ve30", v1, 400.0);
    ASSERT_NE(loco, nullptr);
    const TVehiclePhysics &physics = *loco->Physics;

    // Four doors of two positions, left before right.
    ASSERT_EQ(loco->DoorSounds.size(), 4u);
    // Left is +x and right is -x. Doors 0 and 1 share the place at z = -6.9, doors 2 and 3 follow
    // at 6.9, so an even index is a left door here.
    EXPECT_EQ(offset(loco->DoorSounds[0].Sounds[1]), glm::vec3(1.5f, 2.15f, -6.9f));
    EXPECT_EQ(offset(loco->DoorSounds[1].Sounds[1]), glm::vec3(-1.5f, 2.15f, -6.9f));
    EXPECT_EQ(offset(loco->DoorSounds[2].Sounds[0]), glm::vec3(1.5f, 2.15f, 6.9f)) << "the departure signal too";
    for (const door_sounds &door : loco->DoorSounds) {
        EXPECT_FALSE(door.Sounds[1].has_no_sounds());
        EXPECT_EQ(door.Sounds[1].audible_range(), 25.0f);
        EXPECT_EQ(door.Sounds[3].audible_range(), 50.0f) << "no lock sound: the record's own";
        EXPECT_EQ(door.Sounds[1].owner, loco);
    }

    // One definition copied onto four motor places; the factor divided by nmax x 60 + PWR x 3.
    const auto &motors = loco->PowertrainSounds.TractionMotors;
    ASSERT_EQ(motors.size(), 4u);
    // Computed from the loaded physics rather than written as a number, so the check follows the
    // demo definition if its speed or power changes. The expected quotient assumes that the sound
    // file gives a factor of 1.
    const float divisor = static_cast<float>(physics.EngineNmax * 60.0 + physics.PWR * 3.0);
    for (std::size_t i = 0; i < motors.size(); ++i) {
        EXPECT_FALSE(motors[i].has_no_sounds());
        EXPECT_NEAR(motors[i].amplitude_factor, 1.0f / divisor, 1e-9f);
    }
    EXPECT_EQ(offset(motors[0]), glm::vec3(0.0f, 0.0f, -5.5f));
    EXPECT_EQ(offset(motors[3]), glm::vec3(0.0f, 0.0f, 5.5f));
    ASSERT_EQ(loco->PowertrainSounds.MotorBlowers.size(), 4u);
    EXPECT_EQ(loco->PowertrainSounds.MotorBlowers[2].placement(), sound_placement::engine);

    // Rail joints sorted by offset.
    ASSERT_EQ(loco->WheelClatter.size(), 4u);
    // Offset and sound position have opposite signs: the joint with offset -5.5 sorts first but
    // sounds at z = +5.5. Sorting is by Offset, not by z.
    EXPECT_EQ(loco->WheelClatter[0].Offset, -5.5);
    EXPECT_EQ(loco->WheelClatter[3].Offset, 5.5);
    EXPECT_EQ(offset(loco->WheelClatter[0].Sound), glm::vec3(0.0f, 0.0f, 5.5f));
    EXPECT_EQ(loco->WheelClatter[0].Sound.audible_range(), 200.0f);

    // Running noise on both bogies, factors over Vmax + 1.
    ASSERT_EQ(loco->BogieSounds.size(), 2u);
    // Holds for a Vmax of 125: 1 / (125 + 1).
    EXPECT_NEAR(loco->BogieSounds[1].frequency_factor, 1.0f / 126.0f, 1e-7f);

    EXPECT_EQ(loco->WarningHorn, 2);
    EXPECT_FALSE(loco->Horns[1].has_no_sounds());
    EXPECT_EQ(offset(loco->Compressor), glm::vec3(0.0f, 2.15f, 0.0f)) << "at half the height";
    EXPECT_EQ(offset(loco->PowertrainSounds.Relay), glm::vec3(0.0f, 2.15f, 0.0f));
    EXPECT_EQ(offset(loco->PowertrainSounds.LineBreakerClose), glm::vec3(0.0f)) << "keeps its place";

    // Pantograph pairs over their bases, the head offset negated.
    ASSERT_EQ(loco->PantographSounds.size(), 2u);
    EXPECT_FALSE(loco->PantographSounds[0].Raise.has_no_sounds());
    // The height is the pantograph's BaseHeight of 4.0, and z is minus the HeadOffset, -(4.5 +
    // 0.535) = -5.035.
    EXPECT_NEAR(offset(loco->PantographSounds[0].Lower).y, 4.0f, 1e-5f);
    EXPECT_NEAR(offset(loco->PantographSounds[0].Lower).z, -5.035f, 1e-4f);

    // Sounds the file leaves out: our own defaults.
    for (const sound_source *sound : {&loco->Curve, &loco->WheelFlat, &loco->Unbrake, &loco->PowertrainSounds.ResistorsOut,
                                      &loco->CouplerSounds[1].Sounds[0], &loco->CouplerSounds[0].Sounds[4]}) {
        EXPECT_FALSE(sound->has_no_sounds());
    }
    EXPECT_TRUE(loco->CouplerSounds[0].Sounds[3].has_no_sounds()) << "no default for the loud stretch";
    EXPECT_FLOAT_EQ(loco->WheelFlat.frequency_factor, 0.23f);
    // Coupler sounds sit at the vehicle's ends, half of its 16.5 length from the centre: 8.25 for
    // end 0 and -8.25 for end 1.
    EXPECT_EQ(offset(loco->CouplerSounds[0].Sounds[2]), glm::vec3(0.0f, 1.0f, 8.25f));
    EXPECT_EQ(offset(loco->CouplerSounds[1].Sounds[2]), glm::vec3(0.0f, 1.0f, -8.25f));
}

// RefreshLoadModel picks the model by cargo name when none is shown, keeps it as long as there is
// a load, and drops it at amount zero. The steps below walk through these three cases in that
// order.
TEST_F(AppearanceTest, TheDemoWagonTakesItsLoadModelOnlyOnceTheLoadIsGone) {
    TDynamicObject *wagon = load("gk27-1", "gk27", v1, 400.0);
    ASSERT_NE(wagon, nullptr);
    EXPECT_FALSE(logged("Failed to load appearance data"));
    EXPECT_EQ(wagon->LoadModel, nullptr);
    for (const TAnim &wheel : wagon->Animations) {
        EXPECT_EQ(wheel.WheelGroup, 1) << "one diameter for every wheel set";
    }
    TVehiclePhysics &physics = *wagon->Physics;
    physics.SetLoad("coal", 20.0f);
    ASSERT_EQ(physics.CargoName, "coal");
    // A nonzero state shows that the refresh clears it; the check after the call expects 0.
    physics.LoadingState = 4;
    wagon->RefreshLoadModel();
    ASSERT_NE(wagon->LoadModel, nullptr);
    EXPECT_NE(wagon->LoadModel->FindSubModel("coal"), nullptr) << "the wagon's own coal model";
    EXPECT_EQ(physics.LoadingState, 0);

    TModel3d *coal = wagon->LoadModel;
    // Only the name changes while 20 units are still loaded, so a refresh that looked at the name
    // alone would wrongly swap or lose the coal model here.
    physics.CargoName = "gravel";
    wagon->RefreshLoadModel();
    EXPECT_EQ(wagon->LoadModel, coal) << "kept while loaded";
    physics.LoadAmount = 0.0f;
    wagon->RefreshLoadModel();
    EXPECT_EQ(wagon->LoadModel, nullptr);
    // Loading a load model may switch the texture path for a while; it has to be back, or later
    // textures would be looked up in the wrong folder.
    EXPECT_EQ(Global.texture_path, "textures/");
}

// Covers how the text behind the model name decides whether the vehicle takes several skins;
// whatever the marker, the model itself must still load.
TEST_F(AppearanceTest, MainModelMarkersDecideMultipleSkins) {
    struct marker_case {
        const char *line;
        int skins;
    };
    // A "#" or a comma followed by 1 or by a letter gives 1; a comma followed by 0 or by nothing
    // gives 0. In "0#" the comma decides, so the "#" has no effect. A leading backslash or no
    // marker gives 0.
    const marker_case cases[] = {{"gk27.t3d#", 1}, {"gk27.t3d,1", 1}, {"gk27.t3d,0", 0}, {"gk27.t3d,", 0},
                                 {"gk27.t3d,a", 1}, {"gk27.t3d,0#", 0}, {"\\gk27.t3d", 0}, {"gk27.t3d", 0}};
    int n = 0;
    for (const marker_case &c : cases) {
        // Each case gets a type of its own, mk0 to mk7, so it has its own folder and registry name
        // and no case reads the file of another.
        TDynamicObject *vehicle =
            variant("mk" + std::to_string(n++), std::string("models: ../gk27/") + c.line + " animations: 1 0 0 0 0 0 0 0 0 endmodels");
        EXPECT_NE(vehicle->Model, nullptr) << c.line;
        EXPECT_EQ(vehicle->SkinCount, c.skins) << c.line;
    }
}

// Three ways of naming skins: a base name with numbered files, a plain single texture, and a list
// separated by "|". The "#" in the shared models line allows several skins in all of them.
TEST_F(AppearanceTest, SkinsGiveMaterialsAndTheirTranslucency) {
    write_textures({"dynamic/velmora/sk1/red,1", "dynamic/velmora/sk1/red,2", "dynamic/velmora/sk2/plain"});
    write_file("dynamic/velmora/sk3/glass.mat", "opacity: 0\n");
    write_file("dynamic/velmora/sk3/tinted.mat", "opacity: 0\n");
    const std::string models = "models: ../gk27/gk27.t3d# animations: 1 0 0 0 0 0 0 0 0 endmodels";

    // "red,1" and "red,2" exist and "red,3" does not, so the numbering stops at two and the third
    // material stays 0.
    TDynamicObject *numbered = variant("sk1", models, "red");
    EXPECT_EQ(numbered->SkinCount, 2);
    EXPECT_NE(numbered->SkinMaterials[0], 0);
    EXPECT_NE(numbered->SkinMaterials[1], 0);
    EXPECT_EQ(numbered->SkinMaterials[2], 0);
    EXPECT_EQ(numbered->SkinFlags, 0x30300030);

    // Without a numbered file the plain name is used as one skin: the count stays 0 although the
    // first material is set, so a count of 0 does not mean that there is no skin.
    TDynamicObject *single = variant("sk2", models, "plain");
    EXPECT_EQ(single->SkinCount, 0) << "no plain,1";
    EXPECT_NE(single->SkinMaterials[0], 0);

    // List entries may name a file in the vehicle's own folder or give a path from the data root;
    // the middle one borrows the texture of sk2.
    TDynamicObject *listed = variant("sk3", models, "glass|dynamic/velmora/sk2/plain|tinted");
    EXPECT_EQ(listed->SkinCount, 3);
    // Against the opaque value 0x30300030, the first and third skin add the bits 1 and 4 in each
    // of the three filled bytes, which makes 0x35350035.
    EXPECT_EQ(listed->SkinFlags, 0x31310031 | 0x4040004) << "first and third translucent";

    TDynamicObject *bare = variant("sk4", models, "none");
    EXPECT_EQ(bare->SkinMaterials, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(bare->SkinFlags, 0x30300030);
}

TEST_F(AppearanceTest, AnimationCountsAreReadOnceAndLimited) {
    // The first key gives 4 + 2 + 2 = 8 records: wheels 0 to 3, doors 4 and 5, pantographs 6 and
    // 7. Taking the second key as well would change the size of vectors that records already point
    // into.
    TDynamicObject *counted = variant("an1", "models: ../gk27/gk27.t3d animations: 4 2 0 0 0 2 0 0 0 "
                                             "animations: 9 9 9 9 9 9 9 9 9 endmodels");
    EXPECT_EQ(counted->Animations.size(), 8u) << "the second key is ignored";
    EXPECT_EQ(counted->Pantographs.size(), 2u);
    EXPECT_EQ(counted->Animations[6].Pantograph, &counted->Pantographs[0]);
    // Pantographs take five consecutive entries each from the shared AnimSubModels array: the
    // first starts at 0, the second at 5. Wheels and doors use none of them.
    EXPECT_EQ(counted->Animations[6].Slots, &counted->AnimSubModels[0]);
    EXPECT_EQ(counted->Animations[7].Slots, &counted->AnimSubModels[5]);

    // A negative count ends the list: 3 is kept, and the 7 behind the -1 is not taken as a count.
    TDynamicObject *ended = variant("an2", "models: ../gk27/gk27.t3d animations: 3 -1 7 endmodels");
    EXPECT_EQ(ended->AnimCounts, (std::array<int, 9>{3, 0, 0, 0, 0, 0, 0, 0, 0}));

    // 4000000000 does not fit a 32-bit signed integer, so it must be limited before it can become
    // a negative or huge vector size; the limit is 1000 and it is logged.
    TDynamicObject *huge = variant("an3", "models: ../gk27/gk27.t3d animations: 0 0 0 0 0 0 0 0 4000000000 endmodels");
    EXPECT_EQ(huge->AnimCounts[8], 1000);
    EXPECT_TRUE(logged("Bad vehicle: animation count"));

    TDynamicObject *none = variant("an4", "models: ../gk27/gk27.t3d endmodels");
    EXPECT_TRUE(none->Animations.empty());
    EXPECT_TRUE(logged("Animations tag is missing from the .mmd file \"dynamic/velmora/an4/an4.mmd\""));
}

// Two failures: a type without any files, where the returned length 0 reports it, and a direct
// call of LoadAppearanceFile for a missing file, where the log does.
TEST_F(AppearanceTest, AMissingFileLeavesTheVehicleBareAndThePathsBack) {
    auto vehicle = std::make_unique<TDynamicObject>();
    const double length = vehicle->LoadDefinition("gk27-9", "velmora/gk27", "none", "nothing", v1, 300.0, "nobody",
                                                  0.0, "", 0.0f, "", false, "");
    EXPECT_EQ(length, 0.0) << "no definition either";
    TDynamicObject bare;
    // Physics, path and name are filled in by hand, since LoadDefinition does not run for this
    // vehicle.
    bare.Physics = std::make_unique<TVehiclePhysics>(0.0, "gk27", "gk27-8", 0);
    bare.AssetPath = "dynamic/velmora/none/";
    bare.Name = "gk27-8";
    bare.LoadAppearanceFile("gk27", "none");
    EXPECT_TRUE(logged("Failed to load appearance data for vehicle gk27-8"));
    EXPECT_EQ(bare.Model, nullptr);
    // The paths are restored on the failure path too; otherwise the next vehicle would search this
    // one's folder.
    EXPECT_EQ(Global.texture_path, "textures/");
    EXPECT_EQ(Global.sound_path, "");
}

TEST_F(AppearanceTest, LocationsAndSoundCopiesFollowTheirOrder) {
    // Sounds are copied to places that exist at the moment they are read. dooropen comes before
    // the locations and finds no door, so it is lost, while doorclose comes after and reaches all
    // three. "3.5 both" makes two doors and "-3.5 left" one more.
    TDynamicObject *v = variant("lc1", "models: ../gk27/gk27.t3d animations: 0 0 0 0 0 0 0 0 0 endmodels "
                                       "sounds: dooropen: ../gk27/brake.ogg endsounds "
                                       "locations: doors: 3.5 both -3.5 left end tractionmotors: end endlocations "
                                       "sounds: doorclose: ../gk27/brake.ogg "
                                       "wheel_clatter: 30 5 ../gk27/joint.ogg -5 ../gk27/joint.ogg 0 ../gk27/joint.ogg end "
                                       "motorblower: ../gk27/brake.ogg 50 1 0 1 0 "
                                       "ventilator: ../gk27/brake.ogg 50 2 0 2 0 endsounds");
    ASSERT_EQ(v->DoorSounds.size(), 3u);
    EXPECT_GT(offset(v->DoorSounds[0].Sounds[2]).x, 0.0f);
    EXPECT_LT(offset(v->DoorSounds[1].Sounds[2]).x, 0.0f);
    // The sign turns when a place is read: -3.5 in the file becomes z = +3.5.
    EXPECT_EQ(offset(v->DoorSounds[2].Sounds[2]).z, 3.5f);
    EXPECT_TRUE(v->DoorSounds[0].Sounds[1].has_no_sounds()) << "read before the doors were there";
    EXPECT_FALSE(v->DoorSounds[2].Sounds[2].has_no_sounds());
    ASSERT_EQ(v->WheelClatter.size(), 3u);
    // The file lists 5, -5, 0; the records come out in ascending order.
    EXPECT_EQ(v->WheelClatter[0].Offset, -5.0);
    EXPECT_EQ(v->WheelClatter[1].Offset, 0.0);
    EXPECT_EQ(v->WheelClatter[2].Offset, 5.0);
    // Without motor places the blower is appended once at the centre; zero
    // divisors (no blower speed, a wagon's power 0) leave the factors as read.
    ASSERT_EQ(v->PowertrainSounds.MotorBlowers.size(), 1u);
    EXPECT_EQ(v->PowertrainSounds.MotorBlowers[0].amplitude_factor, 1.0f);
    v->Physics->RVentnmax = 0.0;
    TDynamicObject *w = variant("lc2", "models: ../gk27/gk27.t3d animations: 0 0 0 0 0 0 0 0 0 endmodels "
                                       "sounds: engine: ../gk27/brake.ogg 50 2 0 2 0 curve: ../gk27/brake.ogg 50 endsounds");
    EXPECT_TRUE(w->PowertrainSounds.Engine.has_no_sounds()) << "a wagon has no power of its own";
    EXPECT_FALSE(w->Curve.has_no_sounds());
    EXPECT_TRUE(w->PowertrainSounds.ResistorsOut.has_no_sounds()) << "no default without power";
}

// Scripted states drive the parts of the locomotive's model.
TEST_F(AppearanceTest, AnimationsFollowTheVehicleState) {
    // The state is written by hand and no frame runs, so PrepareForRender sees exactly these
    // values.
    TDynamicObject *loco = load("ve30-1", "ve30", v1, 400.0, "headdriver");
    ASSERT_NE(loco, nullptr);
    // Each wheel picks its angle by WheelGroup. All four are in group 1, so they take 33.0 and the
    // 90 degree step; 10.0 and 50.0 would reveal a wrong index.
    loco->WheelAngles = {10.0, 33.0, 50.0};
    loco->WheelAngleSteps = {0.0, 90.0, 0.0};
    loco->DoorShift = {0.4, 0.1};
    loco->MirrorFold = {1.0, 1.0};
    loco->Physics->OccupiedCab = 1;
    TPantographShape &front = loco->Pantographs[0];
    // Shape angles are radians and submodel angles are degrees counted from the rest position: 0.5
    // becomes 28.65, 0.25 becomes 14.32, and slot 2 gets their sum, 42.97.
    front.LowerArmAngle = front.LowerArmRestAngle + 0.5;
    front.UpperArmAngle = front.UpperArmRestAngle + 0.25;

    loco->PrepareForRender(100.0);
    const TAnim &wheel = loco->Animations[0];
    EXPECT_EQ(wheel.Submodel->rotation_angle, 33.0f);
    EXPECT_EQ(wheel.Submodel->rotation_axis, glm::vec3(1, 0, 0));
    EXPECT_NEAR(wheel.Submodel->render_matrix[1][1], 0.0f, 1e-6f) << "a quarter turn this frame";
    EXPECT_EQ(wheel.Submodel->animation_stamp, loco);
    EXPECT_EQ(loco->Animations[4].Submodel->translation, glm::vec3(0.0f, 0.0f, 0.4f)) << "left door slides";
    EXPECT_EQ(loco->Animations[5].Submodel->translation, glm::vec3(0.0f, 0.0f, 0.1f));
    EXPECT_EQ(loco->Animations[10].Submodel->rotation_angle, 90.0f) << "the front mirror with cab 1 occupied";
    EXPECT_EQ(loco->Animations[11].Submodel->rotation_angle, 0.0f);
    const TAnim &pant = loco->Animations[8];
    const float a1 = static_cast<float>(0.5 * 180.0 / M_PI);
    const float a2 = static_cast<float>(0.25 * 180.0 / M_PI);
    EXPECT_NEAR(pant.Slots[0]->rotation_angle, a1, 1e-4f);
    EXPECT_EQ(pant.Slots[0]->rotation_axis, glm::vec3(-1, 0, 0));
    EXPECT_NEAR(pant.Slots[2]->rotation_angle, a1 + a2, 1e-4f);
    EXPECT_NEAR(pant.Slots[4]->rotation_angle, a2, 1e-4f);

    // Beyond 400 m nothing moves, beyond the wheel range the wheels stay.
    loco->WheelAngles = {0.0, 77.0, 0.0};
    // The argument is a squared distance: 170000 is about 412 m, so even the wheels' new 77.0 is
    // not taken over. The 10000 below is 100 m, too far for wheels but near enough for mirrors.
    loco->PrepareForRender(170000.0);
    EXPECT_EQ(wheel.Submodel->rotation_angle, 33.0f);
    loco->Physics->OccupiedCab = -1;
    loco->PrepareForRender(10000.0);
    EXPECT_EQ(wheel.Submodel->rotation_angle, 33.0f) << "beyond 2500 x D^3 x heightbase";
    EXPECT_EQ(loco->Animations[11].Submodel->rotation_angle, 90.0f) << "now the rear mirror";
    EXPECT_EQ(loco->Animations[10].Submodel->rotation_angle, 0.0f);
}

// A run of the vehicle table: the doors open, the front pantograph rises;
// the drawing preparation then shows what the update made of them.
TEST_F(AppearanceTest, ScriptedDoorsMirrorsAndPantographMoveTheirSubModels) {
    // The fixture strings no wire over v1, and with live traction off the test looks only at the
    // pantograph's rise.
    Global.live_traction = false;
    TDynamicObject *loco = load("ve30-1", "ve30", v1, 400.0, "headdriver");
    ASSERT_NE(loco, nullptr);
    TVehiclePhysics &physics = *loco->Physics;
    physics.BatteryOn = true;
    physics.PhysicsActive = true;
    loco->CabBound = true;
    physics.FrontPantographRaised = true;
    physics.LeftDoorsOpen = true;
    for (int i = 0; i < 50; ++i) {
        // Refilled before every frame, so whatever the update does to the pressure cannot stall
        // the rise during the 50 frames.
        physics.PantPressure = 5.0;
        frame();
    }
    loco->PrepareForRender(100.0);
    EXPECT_DOUBLE_EQ(loco->DoorShift[0], physics.DoorMaxShiftL);
    // Left doors are the even records, 4 and 6, since records alternate left and right starting at
    // 4.
    for (std::size_t door : {4u, 6u}) {
        EXPECT_NEAR(loco->Animations[door].Submodel->translation.z, physics.DoorMaxShiftL, 1e-6) << "left door " << door;
    }
    EXPECT_EQ(loco->Animations[5].Submodel->translation, glm::vec3(0.0f)) << "the right side stays shut";
    EXPECT_EQ(loco->Animations[10].Submodel->rotation_angle, 90.0f) << "the mirror on the open side, cab 1";

    const TPantographShape &front = loco->Pantographs[0];
    EXPECT_GT(front.Height, 0.4) << "rising";
    const double raised = (front.LowerArmAngle - front.LowerArmRestAngle) * 180.0 / M_PI;
    EXPECT_GT(raised, 3.0);
    const TAnim &pant = loco->Animations[8];
    // Slots 0 and 1 turn by the same angle but about opposite x axes: slot 1 about +x here, slot 0
    // about -x in the test above.
    EXPECT_NEAR(pant.Slots[0]->rotation_angle, raised, 1e-3);
    EXPECT_NEAR(pant.Slots[1]->rotation_angle, raised, 1e-3);
    EXPECT_EQ(pant.Slots[1]->rotation_axis, glm::vec3(1, 0, 0));
    EXPECT_EQ(loco->Animations[9].Slots[0]->rotation_angle, 0.0f) << "the rear pantograph stays down";
}

TEST_F(AppearanceTest, TheDemoLocomotiveWearsTheSkinItIsGiven) {
    auto vehicle = std::make_unique<TDynamicObject>();
    ASSERT_GT(vehicle->LoadDefinition("ve30-7", "velmora/ve30", "ve30_red.tga", "ve30", v1, 450.0, "nobody", 0.0, "",
                                      0.0f, "", false, ""),
              0.0);
    // The reference stays good after the move, because only the ownership changes and the vehicle
    // keeps its address.
    TDynamicObject &loco = *vehicle;
    registry.add(std::move(vehicle), "ve30-7");
    EXPECT_EQ(loco.SkinCount, 0);
    // Asserted rather than expected, so the material record below is never looked up with 0. The
    // recorded name carries the folder and has lost the ".tga".
    ASSERT_NE(loco.SkinMaterials[0], 0);
    EXPECT_EQ(GfxRenderer.material_record(loco.SkinMaterials[0]).name, "dynamic/velmora/ve30/ve30_red");
    EXPECT_EQ(loco.SkinFlags, 0x30300030) << "an opaque skin";
    EXPECT_EQ(loco.SkinMaterials[3], 0) << "no destination sign";
    EXPECT_EQ(loco.Model->FindSubModel("body")->material, -1) << "the body wears skin 1";
}

// Calls the animation methods directly on a vehicle without a model, with three linked submodels
// standing in for a folding door.
TEST_F(AppearanceTest, DoorAndStepCallbacksMoveByTheirMethod) {
    TDynamicObject v;
    v.Physics = std::make_unique<TVehiclePhysics>(0.0, "gk27", "x", 0);
    TSubModel leaf, second, third;
    leaf.child = &second;
    second.child = &third;
    TAnim anim;
    anim.Submodel = &leaf;
    anim.Index = 0;
    v.DoorShift = {0.5, 0.0};
    v.Physics->DoorMaxShiftPlug = 0.2;
    // A shift of 0.5 with a plug distance of 0.2 puts the leaf 0.2 outwards and 0.4 along the
    // side, which is 0.5 less half the plug distance.
    v.AnimateDoorPlug(&anim);
    EXPECT_NEAR(leaf.translation.x, 0.2f, 1e-6f);
    EXPECT_NEAR(leaf.translation.z, 0.4f, 1e-6f);
    // The second leaf turns back by twice the angle of the first, -1.0 against 0.5.
    v.AnimateDoorFold(&anim);
    EXPECT_EQ(leaf.rotation_angle, 0.5f);
    EXPECT_EQ(second.rotation_angle, -1.0f);
    EXPECT_EQ(third.rotation_axis, glm::vec3(0, 1, 0));
    v.DoorStep = {0.5, 0.0};
    v.Physics->PlatformMaxShift = 0.6;
    // The step position is a fraction of the full travel: 0.5 x 0.6 = 0.3.
    v.AnimateStepSlide(&anim);
    EXPECT_NEAR(leaf.translation.x, 0.3f, 1e-6f);
    // A record without a submodel must simply be passed over. Nothing is compared afterwards; the
    // test fails here only by crashing.
    TAnim missing;
    v.AnimateDoorPlug(&missing);
    v.AnimatePantograph(&missing);
}

TEST_F(AppearanceTest, PantographFactorsFillHeadsTheModelDoesNotGive) {
    // The four factors are two head offsets followed by two head heights. They are used because
    // the arm prefix matches no submodel; the miss is still logged.
    TDynamicObject *v = variant("pf1", "models: ../gk27/gk27.t3d animations: 0 0 0 0 0 2 0 0 0 "
                                       "animpantrd1prefix: nothing_ pantfactors: 1.0 -2.0 0.3 0.6 endmodels");
    EXPECT_TRUE(logged("Bad model: dynamic/velmora/pf1/pf1.mmd - missed submodel nothing_1"));
    ASSERT_EQ(v->Pantographs.size(), 2u);
    EXPECT_EQ(v->Pantographs[0].HeadOffset, 1.0);
    EXPECT_EQ(v->Pantographs[1].HeadOffset, -2.0);
    EXPECT_EQ(v->Pantographs[0].HeadHeight, 0.3);
    EXPECT_EQ(v->Pantographs[1].HeadHeight, 0.6);
    EXPECT_EQ(v->PantographSounds.size(), 2u);

    // With the front offset negative both signs are turned, so -1.0 becomes 1.0. The first height
    // of 0.8 is not kept either: both heads get 0.6.
    TDynamicObject *w = variant("pf2", "models: ../gk27/gk27.t3d animations: 0 0 0 0 0 2 0 0 0 "
                                       "animpantrd1prefix: nothing_ pantfactors: -1.0 2.0 0.8 0.6 endmodels");
    EXPECT_EQ(w->Pantographs[0].HeadOffset, 1.0) << "signs turned";
    EXPECT_EQ(w->Pantographs[0].HeadHeight, 0.6);
    EXPECT_EQ(w->Pantographs[1].HeadHeight, 0.6);

    // Without an arm prefix the factors have no effect at all.
    TDynamicObject *kept = variant("pf3", "models: ../gk27/gk27.t3d animations: 0 0 0 0 0 1 0 0 0 "
                                          "pantfactors: 1.0 -2.0 0.3 0.6 endmodels");
    EXPECT_EQ(kept->Pantographs[0].HeadHeight, 0.07) << "no arm key: the default head";
    EXPECT_EQ(kept->Pantographs[0].HeadOffset, 0.0);
    // The base is placed so that base, folded height and head add up to 3.1.
    EXPECT_NEAR(kept->Pantographs[0].BaseHeight, 3.1 - 0.07 - kept->Pantographs[0].Height, 1e-9);
}

TEST_F(AppearanceTest, PendulumsSwingByTheirAmplitude) {
    // The mirrors of the other demo model serve as pendulums because there are exactly two
    // numbered parts, mirror1 and mirror2; the third entry therefore stays null.
    TDynamicObject *v = variant("pe1", "models: ../ve30/ve30.t3d animations: 0 0 0 0 0 0 0 0 0 "
                                       "animpendulumprefix: mirror pendulumamplitude: 3.5 endmodels");
    ASSERT_NE(v->PendulumSubModels[0], nullptr);
    EXPECT_EQ(v->PendulumSubModels[0]->name, "mirror1");
    EXPECT_NE(v->PendulumSubModels[1]->flags & submodel_flag::animated, 0u);
    EXPECT_EQ(v->PendulumSubModels[2], nullptr);
    EXPECT_EQ(v->PendulumAmplitude, 3.5);
    v->Physics->PendulumAngle = M_PI / 3.0;
    v->PrepareForRender(100.0);
    // The swing is the amplitude times the cosine of the angle: 3.5 x cos(60 degrees) = 1.75.
    EXPECT_NEAR(v->PendulumSubModels[1]->rotation_angle, 1.75f, 1e-5f);

    // Where an amplitude key could follow the prefix stands endmodels. That token must still close
    // the section, or the sounds behind it would go unread.
    TDynamicObject *w = variant("pe2", "models: ../ve30/ve30.t3d animations: 0 0 0 0 0 0 0 0 0 "
                                       "animpendulumprefix: mirror endmodels "
                                       "sounds: curve: ../gk27/brake.ogg 50 endsounds");
    EXPECT_EQ(w->PendulumAmplitude, 0.0);
    EXPECT_FALSE(w->Curve.has_no_sounds()) << "the section ended at the token after the prefix";
    EXPECT_EQ(w->Curve.audible_range(), 50.0f);
}

// The six wheel records are set up by hand, and the same file is loaded again after each change of
// axle arrangement or diameter, so every load must assign the groups afresh.
TEST_F(AppearanceTest, WheelGroupsFollowTheAxleArrangement) {
    TDynamicObject v;
    v.Physics = std::make_unique<TVehiclePhysics>(0.0, "gk27", "x", 0);
    v.AnimCounts = {6, 0, 0, 0, 0, 0, 0, 0, 0};
    v.Animations.resize(6);
    v.Physics->D = 1.0f;
    v.Physics->Dl = 0.9f;
    v.Physics->Axle = "2'C1'";
    v.Physics->Dt = 1.0f;
    const auto groups = [&v] {
        std::vector<int> out;
        for (const TAnim &a : v.Animations) {
            out.push_back(a.WheelGroup);
        }
        return out;
    };
    // No model: nothing is bound, but the groups are given.
    v.AssetPath = "dynamic/velmora/wg/";
    write_file("dynamic/velmora/wg/x.mmd", "models: none animwheelprefix: w endmodels");
    v.LoadAppearanceFile("x", "none");
    // "2'C1'" means two leading axles, three driven ones (C) and one trailing: groups 0, 0, 1, 1,
    // 1, 2. The trailing axle keeps group 2 although its diameter equals the driven one, because
    // the leading diameter of 0.9 differs.
    EXPECT_EQ(groups(), (std::vector<int>{0, 0, 1, 1, 1, 2}));
    v.Physics->Axle = "Bo'Bo'";
    v.LoadAppearanceFile("x", "none");
    // Bo'Bo' describes only four axles; the two records left over are put in the driven group as
    // well.
    EXPECT_EQ(groups(), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    v.Physics->Axle = "2'C1'";
    v.Physics->Dl = 1.0f;
    v.LoadAppearanceFile("x", "none");
    EXPECT_EQ(groups(), (std::vector<int>{1, 1, 1, 1, 1, 1})) << "equal diameters: all driven";
}

// Two identical vehicles coupled with their hoses, lamps and end signals.
class CoupledDrawingTest : public AppearanceTest {
protected:
    // The wagon stands at 400 - 16.5 = 383.5, one vehicle length behind, so the locomotive's end 1
    // meets the wagon's end 0. The tests index neighbours, hoses and couplers by these ends.
    void SetUp() override {
        AppearanceTest::SetUp();
        loco = load("ve30-1", "ve30", v1, 400.0, "headdriver");
        wagon = load("gk27-1", "gk27", v1, 383.5);
        ASSERT_NE(loco, nullptr);
        ASSERT_NE(wagon, nullptr);
        loco->CoupleTo(wagon, coupling::mechanical | coupling::brake_pipe);
    }
    TDynamicObject *loco = nullptr;
    TDynamicObject *wagon = nullptr;
};

// Runs the full cycle: set the lamps, prepare, check what shows, reset, check that it is hidden
// again. Preparing changes the model's submodels themselves, so each preparation of the locomotive
// is paired with a reset.
TEST_F(CoupledDrawingTest, HosesCouplersAndLampsShowForTheDrawingOnly) {
    TVehiclePhysics &physics = *loco->Physics;
    physics.BatteryOn = true;
    loco->SetLightStates(lamp::upper_headlamp | lamp::left_headlamp | lamp::right_headlamp, 98);
    EXPECT_EQ(physics.LightBitsFront, 21);
    EXPECT_EQ(physics.LightBitsRear, 64) << "powered, reverser in neutral: the end plate";
    wagon->SetLightStates(-1, 98);
    EXPECT_EQ(wagon->Physics->LightBitsRear, lamp::red_both) << "an unpowered wagon with red signals";
    EXPECT_EQ(wagon->Physics->LightBitsFront, 0) << "left alone";

    loco->PrepareForRender(400.0);
    EXPECT_TRUE(loco->RenderStatesSet);
    // Hose states are stored two per end: index 2 is the locomotive's end 1, index 0 the wagon's
    // end 0.
    EXPECT_EQ(loco->HoseStates[2], 2) << "layout 1 on both sides: the primary \"_xon\"";
    wagon->PrepareForRender(400.0);
    EXPECT_EQ(wagon->HoseStates[0], 2);
    TSubModel *hose_xon = loco->Model->FindSubModel("cpneumatic2_xon");
    EXPECT_EQ(hose_xon->visible, 1);
    EXPECT_EQ(loco->Model->FindSubModel("cpneumatic2_off")->visible, 0);
    EXPECT_EQ(loco->Model->FindSubModel("headlamp11_on")->visible, 1);
    EXPECT_EQ(loco->Model->FindSubModel("headlamp21_on")->visible, 0);
    EXPECT_EQ(loco->Model->FindSubModel("mechanik1_on"), nullptr) << "no interior model";
    // Exactly one side of a coupling draws it. FirstCoupled says which, so the expected values are
    // derived from it instead of assuming a side.
    const bool loco_draws = physics.Couplers[1].FirstCoupled == 1;
    EXPECT_EQ(loco->CouplerSwitch[1].state, loco_draws);
    EXPECT_EQ(wagon->CouplerSwitch[0].state, !loco_draws);

    loco->ResetRenderStates();
    EXPECT_FALSE(loco->RenderStatesSet);
    EXPECT_EQ(hose_xon->visible, 0);
    EXPECT_EQ(loco->Model->FindSubModel("cpneumatic2_off")->visible, 1);
    EXPECT_EQ(loco->Model->FindSubModel("headlamp11_on")->visible, 0);

    // Far away: no hoses, but the headlamps.
    loco->PrepareForRender(90000.0);
    EXPECT_EQ(hose_xon->visible, 0);
    EXPECT_EQ(loco->Model->FindSubModel("headlamp11_on")->visible, 1);
    loco->ResetRenderStates();
}

TEST_F(CoupledDrawingTest, LayoutThreeHosesShowByWhoDrawsTheCoupling) {
    for (TDynamicObject *v : {loco, wagon}) {
        for (int end = 0; end < 2; ++end) {
            // Both the primary and the alternate hose are bound at each end of both vehicles, all
            // to the locomotive's submodels. That gives the two sides the same layout 3, so only
            // the drawing side can tell them apart.
            v->BrakeHose[end].BindSubmodels("pneumatic" + std::to_string(end + 1), loco->Model);
            v->BrakeHoseAlt[end].BindSubmodels("pneumatic" + std::to_string(end + 1) + "r", loco->Model);
        }
    }
    loco->UpdateHoseState(false, true);
    wagon->UpdateHoseState(true, true);
    const bool loco_draws = loco->Physics->Couplers[1].FirstCoupled == 1;
    // The side that draws the coupling gets 1 and the other 4, so the two hoses never take the
    // same state.
    EXPECT_EQ(loco->HoseStates[2], loco_draws ? 1 : 4);
    EXPECT_EQ(wagon->HoseStates[0], loco_draws ? 4 : 1);
    // With no neighbour there is nobody to share with, so the result is 1 whichever side drew
    // before.
    loco->Neighbours[1] = nullptr;
    loco->UpdateHoseState(false, true);
    EXPECT_EQ(loco->HoseStates[2], 1) << "layout 3 against none";
}

TEST_F(CoupledDrawingTest, TheHeadLightListFollowsTheConsist) {
    VehicleLights.insert(loco);
    VehicleLights.insert(wagon);
    // Each vehicle takes two entries, front then rear: 0 and 1 belong to the locomotive, 2 and 3
    // to the wagon.
    ASSERT_EQ(VehicleLights.data.size(), 4u);
    loco->Physics->BatteryOn = true;
    loco->SetLightStates(lamp::upper_headlamp | lamp::left_headlamp | lamp::right_headlamp | lamp::red_both, 98);
    wagon->SetLightStates(-1, 98);
    VehicleLights.update();
    // A reference into the list, read again after the second update, so update() has to change
    // entries in place rather than rebuild the list.
    const vehicle_light &front = VehicleLights.data[0];
    EXPECT_EQ(front.Owner, loco);
    EXPECT_EQ(front.LampCount, 3) << "end signals do not count";
    // The logarithm of one plus the lamp count: log(1 + 3) is about 1.386, and no lamps give
    // log(1) = 0.
    EXPECT_NEAR(front.Intensity, std::log(4.0f), 1e-6f);
    // The light lies 0.4 x 16.5 = 6.6 from the centre. Distance and projection on Direction being
    // equal shows that it is straight ahead, with no sideways or vertical part.
    EXPECT_NEAR(glm::length(front.Location - loco->Position), 0.4 * 16.5, 1e-6);
    EXPECT_NEAR(glm::dot(front.Location - loco->Position, loco->Direction), 0.4 * 16.5, 1e-6);
    const vehicle_light &rear = VehicleLights.data[1];
    EXPECT_EQ(rear.LampCount, 0);
    EXPECT_EQ(rear.Direction, glm::vec3(-glm::vec3(loco->Direction).x, glm::vec3(loco->Direction).y,
                                        -glm::vec3(loco->Direction).z));
    EXPECT_EQ(VehicleLights.data[3].Intensity, 0.0f) << "the wagon has no battery on";

    loco->HeadlightsDimmed = true;
    VehicleLights.update();
    EXPECT_NEAR(front.Intensity, 0.6f * std::log(4.0f), 1e-6f);

    // A consist that runs off the network leaves the list.
    wagon->OnTrack = false;
    vehicles_to_drop = true;
    registry.drop_disabled();
    EXPECT_TRUE(VehicleLights.data.empty()) << "both were coupled";
}

} // namespace
} // namespace vk38::test
