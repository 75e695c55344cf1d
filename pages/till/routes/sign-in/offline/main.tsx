import { mountPage } from "../../../lib/page/mountPage";
import { OfflineSignIn } from "./OfflineSignIn";

mountPage(<OfflineSignIn />);
