import { mountPage } from "../../../lib/page/mountPage";
import { OfflineSignInPlaceholder } from "./OfflineSignInPlaceholder";

mountPage(<OfflineSignInPlaceholder />);
