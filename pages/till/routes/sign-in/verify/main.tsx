import { mountPage } from "../../../lib/page/mountPage";
import { VerifyPage } from "./VerifyPage";

mountPage(<VerifyPage />);
